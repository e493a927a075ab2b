// The home library's rules that the page draws by: a card's description,
// the times it shows, the empty state, which new file to reveal, the
// phone-class user agents, what counts as a drag of files, and the update
// notice's texts.

/** What these rules read of a file list item (the read model's items
 *  have it all). */
export interface LibraryItem {
  file: { id: number; title: string; originType: number; favorite: number; createTime: number; duration: number };
  transcription: { status: string; preview: string; charCount: number };
  summary: { preview: string; charCount: number };
  guide?: { homeGuideClicked: boolean };
}

export const RUNNING_TRANSCRIPTION: ReadonlySet<string> = new Set(['queued', 'submitting', 'processing', 'transcribing']);

export type CardDescription =
  | { kind: 'transcribing' }
  | { kind: 'transcript'; text: string }
  | { kind: 'summary'; text: string }
  | { kind: 'notTranscribed' };

export function cardDescriptionOf(item: LibraryItem): CardDescription {
  if (RUNNING_TRANSCRIPTION.has(item.transcription.status)) return { kind: 'transcribing' };
  if (item.transcription.charCount > 0) return { kind: 'transcript', text: item.transcription.preview };
  if (item.summary.charCount > 0) return { kind: 'summary', text: item.summary.preview };
  return { kind: 'notTranscribed' };
}

const two = (n: number) => String(n).padStart(2, '0');

/** "YYYY-MM-DD HH:mm:ss" in local time. */
export function formatCreateTime(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/** English: "h:mm:ss" from an hour on, else "mm:ss"; any other language
 *  the units after each number, unpadded, hours only from an hour on. */
export function formatDuration(seconds: number, language: string): string {
  const total = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  if (language === 'en') return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${two(m)}:${two(s)}`;
  return `${h > 0 ? `${h}${UNIT_HOURS}` : ''}${m}${UNIT_MINUTES}${s}${UNIT_SECONDS}`;
}

// Every interface but the English one writes durations with these Chinese
// unit words, the Japanese one included.
const UNIT_HOURS = '小时';
const UNIT_MINUTES = '分';
const UNIT_SECONDS = '秒';

export type EmptyState = 'noFavorites' | 'noResults' | 'noRecordings';

export function emptyStateOf(input: { favoritesTab: boolean; anyFavorite: boolean; keyword: string }): EmptyState {
  if (input.favoritesTab && !input.anyFavorite) return 'noFavorites';
  if (input.keyword.trim() !== '') return 'noResults';
  return 'noRecordings';
}

/** What the list does about ids that arrived: open the newest phone file,
 *  or reveal the first new card in list order, or nothing. */
export type Arrival = { kind: 'openPhoneFile'; fileId: number } | { kind: 'reveal'; fileIds: number[] } | { kind: 'none' };

export function arrivalOf(previousIds: readonly number[], items: readonly LibraryItem[]): Arrival {
  const before = new Set(previousIds);
  const added = items.filter((i) => !before.has(i.file.id));
  if (added.length === 0) return { kind: 'none' };
  const phone = added.filter((i) => i.file.originType === 2);
  if (phone.length > 0) return { kind: 'openPhoneFile', fileId: Math.max(...phone.map((i) => i.file.id)) };
  return { kind: 'reveal', fileIds: added.map((i) => i.file.id) };
}

export function isPhoneUserAgent(userAgent: string): boolean {
  return /iPhone|iPod|Windows Phone/.test(userAgent) || (/Android/.test(userAgent) && /Mobile/.test(userAgent));
}

export interface DragLike {
  items?: ArrayLike<{ kind: string }> | null;
  types?: ArrayLike<string> | null;
}

/** A drag of files: an item of kind file, a type "Files" or one holding
 *  "file", or nothing to tell at all. */
export function carriesFiles(data: DragLike | null | undefined): boolean {
  if (!data) return true;
  const items = Array.from(data.items ?? []);
  const types = Array.from(data.types ?? []);
  if (items.length === 0 && types.length === 0) return true;
  return items.some((i) => i.kind === 'file') || types.some((t) => t === 'Files' || t.toLowerCase().includes('file'));
}

/** The update notice's body: "V" and the version, a space and the trimmed
 *  notes; empty when both are. */
export function updateNoticeBody(version: string | undefined, notes: string | undefined): string {
  const v = (version ?? '').trim();
  const n = (notes ?? '').trim();
  if (!v && !n) return '';
  return [v ? `V${v}` : '', n].filter(Boolean).join(' ');
}

/** An offset kept inside the scroll range. */
export const clampScroll = (top: number, scrollHeight: number, clientHeight: number) =>
  Math.min(Math.max(0, top), Math.max(0, scrollHeight - clientHeight));
