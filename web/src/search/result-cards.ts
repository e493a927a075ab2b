// The result card of a matched file, in two steps: at once from what the
// library list already holds (title, previews), then again from the full
// transcript and summary once they are loaded.
import { markdownToPlainText } from '../markdown';
import { hasMatch } from './match';
import { buildSnippet, collapseWhiteSpace, leadingText } from './snippet';

export type SearchSource = 'transcript' | 'summary';

export interface ResultGroup {
  source: SearchSource;
  matched: boolean;
  snippet: string;
  fallbackState?: 'transcribing' | 'untranscribed';
}

export interface ResultCard {
  fileId: number;
  titleMatched: boolean;
  primaryTargetTab: SearchSource;
  groups: ResultGroup[];
}

/** What the card needs of a library list item. */
export interface SearchListItem {
  fileId: number;
  title: string;
  transcriptPreview: string;
  // Markdown.
  summaryPreview: string;
  transcriptionStatus?: string;
  hasTranscriptText: boolean;
  hasSummaryText: boolean;
  // The stored versions: a new one reads the full texts again.
  transcriptVersion?: number;
  summaryVersion?: number;
}

export interface FullTexts {
  // All segment texts joined with spaces.
  transcript?: string;
  // Markdown.
  summary?: string;
}

const TRANSCRIBING = new Set(['queued', 'submitting', 'processing', 'transcribing']);

function matchedGroup(source: SearchSource, text: string, keyword: string): ResultGroup | undefined {
  const snippet = buildSnippet(text, keyword);
  return snippet === undefined ? undefined : { source, matched: true, snippet };
}

function fallbackGroup(item: SearchListItem): ResultGroup {
  const preview = collapseWhiteSpace(item.transcriptPreview);
  if (preview) return { source: 'transcript', matched: false, snippet: leadingText(preview) };
  const state = TRANSCRIBING.has(item.transcriptionStatus ?? '') ? 'transcribing' : 'untranscribed';
  return { source: 'transcript', matched: false, snippet: '', fallbackState: state };
}

function card(item: SearchListItem, titleMatched: boolean, groups: ResultGroup[]): ResultCard | undefined {
  if (!titleMatched && !groups.length) return undefined;
  const transcriptMatched = groups.some((g) => g.source === 'transcript' && g.matched);
  const onlySummary = !transcriptMatched && !titleMatched && groups.some((g) => g.source === 'summary');
  return { fileId: item.fileId, titleMatched, primaryTargetTab: onlySummary ? 'summary' : 'transcript', groups };
}

export function firstStepCard(item: SearchListItem, keyword: string): ResultCard | undefined {
  const titleMatched = hasMatch(item.title, keyword);
  const groups: ResultGroup[] = [];
  const transcript = matchedGroup('transcript', item.transcriptPreview, keyword);
  if (transcript) groups.push(transcript);
  else if (titleMatched) groups.push(fallbackGroup(item));
  const summary = matchedGroup('summary', markdownToPlainText(item.summaryPreview), keyword);
  if (summary) groups.push(summary);
  return card(item, titleMatched, groups);
}

/** Whether the full texts are worth loading for this item. */
export function needsFullTexts(item: SearchListItem, first: ResultCard | undefined): boolean {
  const transcriptMatched = !!first?.groups.some((g) => g.source === 'transcript' && g.matched);
  return (item.hasTranscriptText && !transcriptMatched) || item.hasSummaryText;
}

export function secondStepCard(item: SearchListItem, keyword: string, first: ResultCard | undefined, full: FullTexts): ResultCard | undefined {
  const titleMatched = hasMatch(item.title, keyword);
  const groups: ResultGroup[] = [];
  const earlier = (source: SearchSource) => first?.groups.find((g) => g.source === source && g.matched);
  const transcript = earlier('transcript') ?? (full.transcript !== undefined ? matchedGroup('transcript', full.transcript, keyword) : undefined);
  if (transcript) groups.push(transcript);
  else if (titleMatched) groups.push(fallbackGroup(item));
  const summary = (full.summary !== undefined ? matchedGroup('summary', markdownToPlainText(full.summary), keyword) : undefined) ?? earlier('summary');
  if (summary) groups.push(summary);
  return card(item, titleMatched, groups);
}
