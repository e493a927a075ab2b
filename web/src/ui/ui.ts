// The shared interface parts' contribution to the window: their texts.
import type { FeatureDescriptor } from '../wiring';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';

export const uiFeature: FeatureDescriptor = { name: 'ui', locales: { en, zh, ja } };
