// The downloadable transcription models the front end knows, with their
// names in the three interface languages and the archive of each platform.
import type { EnginePlatform } from './platform';

type Localized = { zh: string; en: string; ja: string };

export interface ModelDownload {
  type: 'whisper';
  name: string;
}

export interface CatalogModel {
  id: string;
  name: Localized;
  description: Localized;
  sizeLabel: string;
  defaultRank: number;
  // Archive names by platform; "macos" has its own, the others share one.
  archives: Partial<Record<EnginePlatform, string>>;
  // None listed: every platform.
  platforms?: readonly EnginePlatform[];
  archiveSha256?: string;
}

export const MODEL_CATALOG: readonly CatalogModel[] = [
  {
    id: 'ggml-small',
    name: { zh: '标准模式', en: 'Standard', ja: '標準モード' },
    description: {
      zh: '适合日常听写，转写速度-快，文字准确度-中等，资源占用-低',
      en: 'Balanced speed and accuracy',
      ja: '日常的な文字起こしに適しており、速度と精度のバランスに優れています',
    },
    sizeLabel: '444.4 MB',
    defaultRank: 10,
    archives: {
      windows: 'ggml-small-nomlmodelc.zip',
      linux: 'ggml-small-nomlmodelc.zip',
      unknown: 'ggml-small-nomlmodelc.zip',
      macos: 'ggml-small.zip',
    },
  },
  {
    id: 'ggml-large-v3-turbo',
    name: { zh: '专业模式', en: 'High Accuracy', ja: 'プロモード' },
    description: {
      zh: '适合专业场景，转写速度-慢，文字准确度-高，资源占用-高',
      en: 'Higher accuracy, but slower and heavier — best for local transcription',
      ja: 'より高精度ですが、処理は遅く負荷も高めです。ローカル文字起こしに最適です',
    },
    sizeLabel: '1.49 GB',
    defaultRank: 20,
    archives: {
      windows: 'ggml-large-v3-turbo-nomlmodelc.zip',
      linux: 'ggml-large-v3-turbo-nomlmodelc.zip',
      unknown: 'ggml-large-v3-turbo-nomlmodelc.zip',
      macos: 'ggml-large-v3-turbo.zip',
    },
  },
];

export const catalogModel = (id: string): CatalogModel | undefined => MODEL_CATALOG.find((m) => m.id === id);

export const modelsInRankOrder = (platform: EnginePlatform): CatalogModel[] =>
  MODEL_CATALOG.filter((m) => !m.platforms || m.platforms.includes(platform)).sort((a, b) => a.defaultRank - b.defaultRank);

export function archiveFor(model: CatalogModel, platform: EnginePlatform): ModelDownload {
  const name =
    (platform === 'macos' ? model.archives.macos : undefined) ??
    model.archives[platform] ??
    model.archives.unknown ??
    model.archives.windows ??
    '';
  return { type: 'whisper', name };
}

/** The first non-empty text in the language's order of preference. */
export function localizedText(text: Localized, interfaceLanguage: string | undefined): string {
  const order: Array<keyof Localized> =
    interfaceLanguage === 'en' ? ['en', 'ja', 'zh'] : interfaceLanguage === 'ja' ? ['ja', 'en', 'zh'] : interfaceLanguage === undefined || interfaceLanguage === 'zh' ? ['zh', 'en', 'ja'] : ['en', 'ja', 'zh'];
  for (const k of order) if (text[k]) return text[k];
  return '';
}
