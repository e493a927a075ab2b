// The piece of a text a result card shows around the first match: white
// space collapsed, 16 characters of context before the match and about 96
// in all, with "..." where it is cut.
import { firstMatchStart } from './match';

const LEADING_CONTEXT = 16;
const PREFERRED_LENGTH = 96;
const ELLIPSIS = '...';

export const collapseWhiteSpace = (text: string) => text.replace(/\s+/g, ' ').trim();

export function buildSnippet(text: string, keyword: string): string | undefined {
  const plain = collapseWhiteSpace(text);
  const match = firstMatchStart(plain, keyword);
  if (match < 0) return undefined;
  const cutBefore = match > LEADING_CONTEXT;
  const start = cutBefore ? match - LEADING_CONTEXT : 0;
  const end = Math.min(plain.length, Math.max(start + PREFERRED_LENGTH, match + keyword.trim().length));
  return (cutBefore ? ELLIPSIS : '') + plain.slice(start, end) + (end < plain.length ? ELLIPSIS : '');
}

/** A text's first 96 characters, "..." after them when it is longer. */
export function leadingText(text: string): string {
  const plain = collapseWhiteSpace(text);
  return plain.length > PREFERRED_LENGTH ? plain.slice(0, PREFERRED_LENGTH) + ELLIPSIS : plain;
}
