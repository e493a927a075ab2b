// The built-in summary templates as the program ships them: keys, titles,
// appearance, prompts and the output templates in Chinese, English and
// Japanese (the texts are data files beside this one), the generic prompts
// of the user's own templates, the translator's prompts, and the keys no
// longer shipped.
import classNotesOutputEn from './prompts/class-notes.output.en.md?raw';
import classNotesOutputJa from './prompts/class-notes.output.ja.md?raw';
import classNotesOutputZh from './prompts/class-notes.output.zh.md?raw';
import classNotesSystem from './prompts/class-notes.system.md?raw';
import classNotesUser from './prompts/class-notes.user.md?raw';
import genericSystem from './prompts/generic.system.md?raw';
import genericUser from './prompts/generic.user.md?raw';
import interviewOutputEn from './prompts/interview.output.en.md?raw';
import interviewOutputJa from './prompts/interview.output.ja.md?raw';
import interviewOutputZh from './prompts/interview.output.zh.md?raw';
import interviewSystem from './prompts/interview.system.md?raw';
import interviewUser from './prompts/interview.user.md?raw';
import lectureOutputEn from './prompts/lecture.output.en.md?raw';
import lectureOutputJa from './prompts/lecture.output.ja.md?raw';
import lectureOutputZh from './prompts/lecture.output.zh.md?raw';
import lectureSystem from './prompts/lecture.system.md?raw';
import lectureUser from './prompts/lecture.user.md?raw';
import minutesOutputEn from './prompts/meeting-minutes.output.en.md?raw';
import minutesOutputJa from './prompts/meeting-minutes.output.ja.md?raw';
import minutesOutputZh from './prompts/meeting-minutes.output.zh.md?raw';
import minutesSystem from './prompts/meeting-minutes.system.md?raw';
import minutesUser from './prompts/meeting-minutes.user.md?raw';
import podcastOutputEn from './prompts/podcast.output.en.md?raw';
import podcastOutputJa from './prompts/podcast.output.ja.md?raw';
import podcastOutputZh from './prompts/podcast.output.zh.md?raw';
import podcastSystem from './prompts/podcast.system.md?raw';
import podcastUser from './prompts/podcast.user.md?raw';
import translatorSystem from './prompts/translator.system.md?raw';
import translatorUser from './prompts/translator.user.md?raw';
import type { Appearance } from './template-appearance';

export const TEMPLATE_LANGUAGES = ['zh', 'en', 'ja'] as const;
export type TemplateLanguage = (typeof TEMPLATE_LANGUAGES)[number];
export type OutputTemplates = Record<TemplateLanguage, string>;

export const EMPTY_OUTPUT_TEMPLATES: OutputTemplates = { zh: '', en: '', ja: '' };

export interface BuiltinDefinition extends Appearance {
  key: string;
  sort: number;
  title: string;
  titleEn: string;
  titleJa: string;
  systemPromptText: string;
  userPromptText: string;
  outputTemplates: OutputTemplates;
}

export const MEETING_MINUTES_KEY = 'builtin-meeting-minutes';

const text = (raw: string) => raw.trim();

export const BUILTIN_TEMPLATES: readonly BuiltinDefinition[] = [
  {
    key: MEETING_MINUTES_KEY,
    sort: 0,
    title: '会议纪要',
    titleEn: 'Meeting Minutes',
    titleJa: '会議議事録',
    icon: 'text.page.fill',
    color: 'blue',
    systemPromptText: text(minutesSystem),
    userPromptText: text(minutesUser),
    outputTemplates: { zh: text(minutesOutputZh), en: text(minutesOutputEn), ja: text(minutesOutputJa) },
  },
  {
    key: 'builtin-lecture',
    sort: 1,
    title: '讲座',
    titleEn: 'Lecture',
    titleJa: '講義',
    icon: 'pencil.tip',
    color: 'green',
    systemPromptText: text(lectureSystem),
    userPromptText: text(lectureUser),
    outputTemplates: { zh: text(lectureOutputZh), en: text(lectureOutputEn), ja: text(lectureOutputJa) },
  },
  {
    key: 'builtin-podcast',
    sort: 2,
    title: '播客 Show Notes',
    titleEn: 'Podcast Show Note',
    titleJa: 'ポッドキャスト',
    icon: 'music.microphone',
    color: 'purple',
    systemPromptText: text(podcastSystem),
    userPromptText: text(podcastUser),
    outputTemplates: { zh: text(podcastOutputZh), en: text(podcastOutputEn), ja: text(podcastOutputJa) },
  },
  {
    key: 'builtin-interview-summary',
    sort: 3,
    title: '访谈记录',
    titleEn: 'Interview',
    titleJa: 'インタビュー要約',
    icon: 'person.2.fill',
    color: 'coral',
    systemPromptText: text(interviewSystem),
    userPromptText: text(interviewUser),
    outputTemplates: { zh: text(interviewOutputZh), en: text(interviewOutputEn), ja: text(interviewOutputJa) },
  },
  {
    key: 'builtin-class-notes',
    sort: 4,
    title: '课堂笔记',
    titleEn: 'Class Note',
    titleJa: '授業ノート',
    icon: 'graduationcap.fill',
    color: 'teal',
    systemPromptText: text(classNotesSystem),
    userPromptText: text(classNotesUser),
    outputTemplates: { zh: text(classNotesOutputZh), en: text(classNotesOutputEn), ja: text(classNotesOutputJa) },
  },
];

const BY_KEY = new Map(BUILTIN_TEMPLATES.map((d) => [d.key, d]));
export const builtinDefinition = (key: string | undefined): BuiltinDefinition | undefined =>
  key === undefined ? undefined : BY_KEY.get(key);

/** Keys of built-ins that older versions shipped and this one does not. */
export const RETIRED_BUILTIN_KEYS: ReadonlySet<string> = new Set([
  'builtin-key-account-sales',
  'builtin-sales-client-visit',
  'builtin-medical-soap',
  'builtin-finance-discussion',
]);

/** The prompts of every template the user made. */
export const GENERIC_PROMPTS = { systemPromptText: text(genericSystem), userPromptText: text(genericUser) } as const;

/** The prompts that translate an output template into the recording's language. */
export const TRANSLATOR_PROMPTS = { systemPromptText: text(translatorSystem), userPromptText: text(translatorUser) } as const;
