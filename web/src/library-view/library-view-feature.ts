// The home library's part in a window: its texts.
import type { FeatureDescriptor } from '../wiring';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';

export const libraryViewFeature: FeatureDescriptor = { name: 'library-view', locales: { en, zh, ja } };
