// The exact prompts a summary task sends: which output template of a
// template applies, its fingerprint, the transcript written with time marks
// and speaker labels, and the placeholders filled in one pass.
//
// Guaranteed: a filled value is never scanned again, so a transcript or a
// translation that holds "{{output_format}}" stays as it was written.
import { md5 } from 'js-md5';
import { promptVariant, type PromptVariant } from '../db';
import { TEMPLATE_LANGUAGES } from './builtin-templates';
import { titleIn, type SummaryTemplate } from './template-record';
import type { PromptSnapshot, ResolvedPrompt, TranscriptInput, TranscriptSegmentInput } from './summary-types';

/** 32 lower-case hex digits of MD5 over the UTF-8 of language ":" content. */
export const outputTemplateFingerprint = (language: string, content: string): string => md5(language + ':' + content);

export interface ChosenOutputTemplate {
  content: string;
  language: string;
  variant: PromptVariant;
  fingerprint: string;
  title: string;
}

/** The user's own output template, else the built-in one in the interface
 *  language, else the first built-in one with text. */
export function chooseOutputTemplate(t: SummaryTemplate, interfaceLanguage: string): ChosenOutputTemplate {
  let chosen: { content: string; language: string } | undefined;
  if (t.customOutputTemplate && t.customOutputTemplate.content.trim() !== '') chosen = t.customOutputTemplate;
  else {
    const own = (t.builtinOutputTemplates as Record<string, string>)[interfaceLanguage];
    if (own && own.trim() !== '') chosen = { content: own, language: interfaceLanguage };
    else {
      const first = TEMPLATE_LANGUAGES.find((l) => t.builtinOutputTemplates[l].trim() !== '');
      if (first) chosen = { content: t.builtinOutputTemplates[first], language: first };
    }
  }
  if (!chosen) throw new Error('Summary template ' + t.id + ' output template is unavailable');
  return {
    content: chosen.content,
    language: chosen.language,
    variant: promptVariant(chosen.language, chosen.content),
    fingerprint: outputTemplateFingerprint(chosen.language, chosen.content),
    title: titleIn(t, interfaceLanguage),
  };
}

const two = (n: number) => String(n).padStart(2, '0');

/** Whole seconds as "mm:ss", or "HH:mm:ss" from an hour on. */
export function clockText(seconds: number): string {
  const s = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const rest = `${two(m)}:${two(s % 60)}`;
  return h > 0 ? `${two(h)}:${rest}` : rest;
}

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** A default speaker name ("Speaker 2", "说话人 2", ...) in the variant's
 *  own label; any other name as it is. */
export function speakerLabel(name: string | undefined, variant: Pick<PromptVariant, 'defaultSpeakerLabel' | 'defaultSpeakerAliases'>): string {
  const trimmed = (name ?? '').trim();
  const labels = [variant.defaultSpeakerLabel, ...variant.defaultSpeakerAliases].filter((l) => l !== '').map(escapeRegExp);
  const m = new RegExp(`^(?:${labels.join('|')})\\s*(\\d+)$`, 'i').exec(trimmed);
  if (m && Number(m[1]) > 0) return `${variant.defaultSpeakerLabel} ${Number(m[1])}`;
  return trimmed;
}

/** The transcript as the prompt shows it: one line per segment with text. */
export function transcriptLines(input: Pick<TranscriptInput, 'segments' | 'text'>, variant: PromptVariant): string {
  const lines = (input.segments ?? [])
    .filter((s: TranscriptSegmentInput) => typeof s.text === 'string' && s.text.trim() !== '')
    .map((s) => {
      const label = speakerLabel(s.speakerName, variant);
      const time = clockText(Number(s.start));
      return label ? `[${time}] ${label}: ${s.text.trim()}` : `[${time}] ${s.text.trim()}`;
    });
  if (lines.length > 0) return lines.join('\n');
  return (input.text ?? '').trim();
}

/** Minutes to one decimal without a trailing ".0"; empty when unknown. */
export function durationText(minutes: number | undefined): string {
  if (minutes === undefined || !Number.isFinite(minutes)) return '';
  return String(Math.round(minutes * 10) / 10);
}

/** Every "{{name}}" with a value in the table replaced, in one pass; other
 *  placeholders stay. */
export function fillPlaceholders(template: string, values: Readonly<Record<string, string>>): string {
  return template.replace(/\{\{([A-Za-z_][A-Za-z0-9_]*)\}\}/g, (whole, name: string) => (Object.hasOwn(values, name) ? values[name]! : whole));
}

export interface AssembleInput {
  prompt: ResolvedPrompt;
  transcript: TranscriptInput;
  // The template's own prompts at creation; without a user prompt the
  // resolved one is used as it is.
  systemPromptText: string;
  userPromptText: string;
  translated?: { template: string; language: string };
}

export function assemblePrompt({ prompt, transcript, systemPromptText, userPromptText, translated }: AssembleInput): PromptSnapshot {
  const outputTemplate = prompt.promptTemplateContent.trim();
  const variant = prompt.promptVariant ?? promptVariant(prompt.userPromptLanguage || 'zh', outputTemplate);
  const resolvedOutputTemplate = (translated?.template ?? prompt.resolvedOutputTemplate ?? outputTemplate).trim();
  const outputLanguage = transcript.audioLanguageEnglishName || transcript.audioLanguageCode || '';
  const values: Record<string, string> = {
    transcript: transcriptLines(transcript, variant),
    output_format: resolvedOutputTemplate,
    output_language: outputLanguage,
    industry: prompt.templateTitle,
    duration_minutes: durationText(transcript.durationMinutes),
    event_date: transcript.eventDate ?? '',
  };
  const userTemplate = userPromptText.trim() !== '' ? userPromptText : prompt.userPromptTemplateText;
  const filledUser = fillPlaceholders(userTemplate, values);
  return {
    effectiveInterfaceLanguage: prompt.effectiveInterfaceLanguage,
    systemPromptText: fillPlaceholders(systemPromptText, values),
    userPromptTemplateText: userTemplate,
    userPromptText: filledUser,
    prompt: filledUser,
    templateId: prompt.templateId,
    templateTitle: prompt.templateTitle,
    title: prompt.templateTitle,
    promptTemplateContent: prompt.promptTemplateContent,
    promptVariant: variant,
    userPromptLanguage: prompt.userPromptLanguage,
    industryName: '',
    audioLanguagePrompt: transcript.audioLanguagePrompt ?? '',
    audioLanguageCode: transcript.audioLanguageCode ?? '',
    audioLanguageEnglishName: transcript.audioLanguageEnglishName ?? '',
    fileCreatedDate: transcript.fileCreatedDate ?? '',
    eventDate: transcript.eventDate ?? '',
    ...(transcript.durationMinutes !== undefined ? { durationMinutes: transcript.durationMinutes } : {}),
    ...(transcript.generatedAt !== undefined ? { transcriptGeneratedAt: transcript.generatedAt } : {}),
    resolvedOutputTemplate,
    resolvedOutputLanguage: translated?.language ?? prompt.resolvedOutputLanguage ?? outputLanguage,
    outputTemplateSourceLanguage: prompt.outputTemplateSourceLanguage,
    outputTemplateSourceFingerprint: prompt.outputTemplateSourceFingerprint,
    source: prompt.source ?? 'default',
  };
}
