// The settings window's pages in a window: their texts.
import type { FeatureDescriptor } from '../../wiring';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';

export const settingPagesFeature: FeatureDescriptor = {
  name: 'setting-pages',
  locales: { en, zh, ja },
};
