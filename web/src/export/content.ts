// What a transcript or a summary export writes: Word paragraphs, plain
// text or markdown, each ending with the footer that names the product and
// links to the maker's website.
import type { DocxParagraph } from '../docx';
import { ExportDocumentError } from './errors';
import { exportLanguageOf, exportTexts, type ExportWebsite } from './footer';
import { markdownToPlainText } from '../markdown';
import { defaultNameNumber } from '../transcription';
import { markdownToDocParagraphs } from './markdown-text';

export interface ExportSegment {
  start: number; // seconds
  text: string;
  speaker?: number; // index from 0
  speakerName?: string;
}

export interface TranscriptExportOptions {
  showSpeaker: boolean;
  showTimeline: boolean;
  mergeSegments: boolean;
}

export interface TextContent {
  paragraphs: DocxParagraph[];
  text: string;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** "mm:ss", or "HH:mm:ss" from one hour on. */
export function formatClock(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${pad(h)}:${pad(m)}:${pad(s)}` : `${pad(m)}:${pad(s)}`;
}

/** A speaker's name: the alias, else the stored name unless it is a default
 *  label of the same number, else the default label. */
export function speakerDisplayName(
  speaker: number,
  speakerName: string | undefined,
  aliases: Readonly<Record<string, string>>,
  language: string,
): string {
  const alias = aliases[speaker]?.trim();
  if (alias) return alias;
  const order = speaker + 1;
  const stored = speakerName?.trim() ?? '';
  if (stored && defaultNameNumber(stored) !== order) return stored;
  return (exportLanguageOf(language) === 'zh' ? '说话人' : 'Speaker') + ' ' + order;
}

function footer(language: string, website: ExportWebsite): DocxParagraph[] {
  return [{ text: exportTexts(language).slogan }, { text: website.host, hyperlink: { url: website.url } }];
}

const plainOf = (paragraphs: readonly DocxParagraph[]) =>
  paragraphs.map((p) => (p.runs?.length ? p.runs.map((r) => r.text).join('') : (p.text ?? ''))).join('\n\n');

export function transcriptContent(input: {
  segments: readonly ExportSegment[];
  speakerAliases?: Readonly<Record<string, string>>;
  options: TranscriptExportOptions;
  language: string;
  website: ExportWebsite;
}): TextContent {
  const segments = input.segments.filter((s) => s.text.trim()).sort((a, b) => a.start - b.start);
  if (!segments.length) throw new ExportDocumentError('Transcript export content is empty');
  const merge = input.options.mergeSegments;
  const showSpeaker = !merge && input.options.showSpeaker;
  const showTimeline = !merge && input.options.showTimeline;
  const lines = segments.map((s) => {
    const parts: string[] = [];
    if (showTimeline) parts.push(`[${formatClock(s.start)}]`);
    if (showSpeaker) parts.push(speakerDisplayName(s.speaker ?? 0, s.speakerName, input.speakerAliases ?? {}, input.language));
    return parts.length ? `${parts.join(' ')}: ${s.text.trim()}` : s.text.trim();
  });
  const body: DocxParagraph[] = merge ? [{ text: lines.join(' ') }] : lines.map((text) => ({ text }));
  const paragraphs = [...body, ...footer(input.language, input.website)];
  return { paragraphs, text: plainOf(paragraphs) };
}

export type SummaryFormat = 'docx' | 'txt' | 'md';

export type SummaryContent = { format: 'docx'; paragraphs: DocxParagraph[] } | { format: 'txt' | 'md'; text: string };

export function summaryContent(input: { markdown: string; format: SummaryFormat; language: string; website: ExportWebsite }): SummaryContent {
  const markdown = input.markdown.trim();
  if (!markdown) throw new ExportDocumentError('Summary export content is empty');
  const { slogan } = exportTexts(input.language);
  const { host, url } = input.website;
  switch (input.format) {
    case 'md':
      return { format: 'md', text: `${markdown}\n\n${slogan}\n[${host}](${url})` };
    case 'txt':
      return { format: 'txt', text: `${markdownToPlainText(markdown, { keepTimeAnchors: true })}\n\n${slogan}\n${host}` };
    case 'docx':
      return {
        format: 'docx',
        paragraphs: [...markdownToDocParagraphs(markdown, { keepTimeAnchors: true }), ...footer(input.language, input.website)],
      };
  }
}
