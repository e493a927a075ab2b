// The markdown viewer and editor's contribution to the window: their texts.
import type { FeatureDescriptor } from '../wiring';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';

export const markdownFeature: FeatureDescriptor = { name: 'markdown', locales: { en, zh, ja } };
