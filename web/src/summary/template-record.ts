// A summary template as the program uses it, read from its row of
// "summary_prompt_templates", and the rules every reader of templates
// shares: the title in a language and the output templates shown.
import type { PromptVariant } from '../db';
import type { OutputTemplates } from './builtin-templates';

export interface CustomOutputTemplate {
  language: string;
  content: string;
}

export interface OutputTemplateTranslation {
  audioLanguageCode: string;
  audioLanguagePrompt?: string;
  sourceLanguage: string;
  sourceFingerprint: string;
  template: string;
  updatedAt: number;
}

export interface SummaryTemplate {
  id: number;
  builtinKey?: string;
  isBuiltin: 0 | 1;
  icon: string;
  color: string;
  title: string;
  titleEn: string;
  titleJa: string;
  systemPromptText: string;
  userPromptText: string;
  builtinOutputTemplates: OutputTemplates;
  customOutputTemplate?: CustomOutputTemplate;
  outputTemplateTranslations: OutputTemplateTranslation[];
  content: string;
  contentEn: string;
  promptVariants: PromptVariant[];
  sort: number;
  isModified: 0 | 1;
  isPromptModified: 0 | 1;
  isOutputTemplateModified: 0 | 1;
  isTitleModified: 0 | 1;
  isAppearanceModified: 0 | 1;
  isDeleted: 0 | 1;
  createdAt: number;
  updatedAt: number;
}

type Row = Record<string, unknown>;

const flag = (v: unknown): 0 | 1 => (v === 1 || v === true || v === '1' ? 1 : 0);
const str = (v: unknown) => (typeof v === 'string' ? v : '');
export const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function parseJson<T>(value: unknown, fallback: T): T {
  if (typeof value !== 'string') return fallback;
  try {
    return JSON.parse(value) as T;
  } catch {
    return fallback;
  }
}

function outputTemplatesOf(value: unknown): OutputTemplates {
  const v = parseJson<unknown>(value, {});
  const o = isRecord(v) ? v : {};
  return { zh: str(o.zh), en: str(o.en), ja: str(o.ja) };
}

export function customOutputTemplateOf(value: unknown): CustomOutputTemplate | undefined {
  const v = isRecord(value) ? value : parseJson<unknown>(value, undefined);
  if (!isRecord(v) || typeof v.content !== 'string') return undefined;
  return { language: str(v.language) || 'zh', content: v.content };
}

function translationsOf(value: unknown): OutputTemplateTranslation[] {
  const list = parseJson<unknown>(value, []);
  if (!Array.isArray(list)) return [];
  return list.filter(isRecord).flatMap((t) =>
    typeof t.audioLanguageCode === 'string' && typeof t.sourceFingerprint === 'string' && typeof t.template === 'string'
      ? [
          {
            audioLanguageCode: t.audioLanguageCode,
            ...(typeof t.audioLanguagePrompt === 'string' ? { audioLanguagePrompt: t.audioLanguagePrompt } : {}),
            sourceLanguage: str(t.sourceLanguage),
            sourceFingerprint: t.sourceFingerprint,
            template: t.template,
            updatedAt: typeof t.updatedAt === 'number' ? t.updatedAt : 0,
          },
        ]
      : [],
  );
}

export function variantsOf(value: unknown): PromptVariant[] {
  const list = parseJson<unknown>(value, []);
  return Array.isArray(list) ? (list.filter((v) => isRecord(v) && typeof v.content === 'string') as unknown as PromptVariant[]) : [];
}

export function templateFromRow(row: Row): SummaryTemplate {
  const custom = customOutputTemplateOf(row.customOutputTemplateJson);
  return {
    id: Number(row.id),
    ...(typeof row.builtinKey === 'string' ? { builtinKey: row.builtinKey } : {}),
    isBuiltin: flag(row.isBuiltin),
    icon: str(row.icon),
    color: str(row.color),
    title: str(row.title),
    titleEn: str(row.titleEn),
    titleJa: str(row.titleJa),
    systemPromptText: str(row.systemPromptText),
    userPromptText: str(row.userPromptText),
    builtinOutputTemplates: outputTemplatesOf(row.builtinOutputTemplatesJson),
    ...(custom ? { customOutputTemplate: custom } : {}),
    outputTemplateTranslations: translationsOf(row.outputTemplateTranslationsJson),
    content: str(row.content),
    contentEn: str(row.contentEn),
    promptVariants: variantsOf(row.promptVariantsJson),
    sort: Number(row.sort ?? 0),
    isModified: flag(row.isModified),
    isPromptModified: flag(row.isPromptModified),
    isOutputTemplateModified: flag(row.isOutputTemplateModified),
    isTitleModified: flag(row.isTitleModified),
    isAppearanceModified: flag(row.isAppearanceModified),
    isDeleted: flag(row.isDeleted),
    createdAt: Number(row.createdAt ?? 0),
    updatedAt: Number(row.updatedAt ?? 0),
  };
}

/** The title in a language: Chinese title, titleEn, titleJa; English
 *  titleEn, title, titleJa; Japanese titleJa, titleEn, title. */
export function titleIn(t: Pick<SummaryTemplate, 'title' | 'titleEn' | 'titleJa'>, language: string): string {
  const order = language === 'en' ? [t.titleEn, t.title, t.titleJa] : language === 'ja' ? [t.titleJa, t.titleEn, t.title] : [t.title, t.titleEn, t.titleJa];
  return order.find((v) => v.trim() !== '') ?? '';
}

/** The output templates shown for Chinese and for English: the custom one
 *  (for English only when it is English), else the built-in ones. */
export function shownContent(custom: CustomOutputTemplate | undefined, builtin: OutputTemplates): { content: string; contentEn: string } {
  if (custom && custom.content.trim() !== '') return { content: custom.content, contentEn: custom.language === 'en' ? custom.content : '' };
  return { content: builtin.zh, contentEn: builtin.en };
}
