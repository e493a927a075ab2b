// What the program makes of a model's reply: time marks become links to
// the audio position, the preview and character count of a summary, and the
// cleaned first line of a title reply.
import { markdownToPlainText } from '../markdown';

export const PREVIEW_LENGTH = 160;

/** The link that seeks the file's audio to a whole second. */
export const audioSeekLink = (fileId: number, seconds: number) => `tavro://audio/seek?fileId=${fileId}&t=${seconds}`;

// [mm:ss] with two or more digits of minutes, or [h:mm:ss]/[hh:mm:ss], not
// already followed by a link target.
const TIME_MARK = /\[(?:(\d{1,2}):([0-5]\d):([0-5]\d)|(\d{2,}):([0-5]\d))\](?!\()/g;

export function linkTimeMarks(text: string, fileId: number): string {
  return text
    .replace(TIME_MARK, (whole, h?: string, hm?: string, hs?: string, m?: string, s?: string) => {
      const seconds = h !== undefined ? Number(h) * 3600 + Number(hm) * 60 + Number(hs) : Number(m) * 60 + Number(s);
      return `${whole}(${audioSeekLink(fileId, seconds)})`;
    })
    .trim();
}

/** Plain text of the markdown, white space collapsed, cut to 160
 *  characters and "..." when longer. */
export function summaryPreview(markdown: string): string {
  const plain = markdownToPlainText(markdown).replace(/\s+/g, ' ').trim();
  const chars = Array.from(plain);
  return chars.length > PREVIEW_LENGTH ? chars.slice(0, PREVIEW_LENGTH).join('') + '...' : plain;
}

export interface ProcessedSummary {
  summaryText: string;
  status: 'succeeded' | 'empty';
  preview: string;
  charCount: number;
}

export function processSummaryReply(reply: string, fileId: number): ProcessedSummary {
  const summaryText = linkTimeMarks(reply, fileId);
  return {
    summaryText,
    status: summaryText !== '' ? 'succeeded' : 'empty',
    preview: summaryPreview(summaryText),
    charCount: summaryText.length,
  };
}

/** The text as a stored summary keeps it after an edit. */
export const editedSummary = (text: string) => {
  const summaryText = text.trim();
  return { summaryText, preview: summaryPreview(summaryText), charCount: summaryText.length };
};

const LEADING = /^["'`“”‘’「」『』«»]+/;
const TRAILING = /["'`“”‘’「」『』«».。，,、!?;:！？；：]+$/;

/** The first line with text, without heading marks, quotes and closing
 *  punctuation, at most 100 characters; empty when nothing is left. */
export function cleanTitle(reply: string): string {
  const line = reply.split(/\r?\n/).find((l) => l.trim() !== '') ?? '';
  const stripped = line.trim().replace(/^[#\s]+/, '').replace(LEADING, '').trim().replace(TRAILING, '').trim();
  return Array.from(stripped).slice(0, 100).join('').trim();
}
