// Inline markdown of the subset: links and emphasis, no escape character.
// A delimiter opens a span only when the same delimiter comes again with at
// least one character between, so "**open" stays as it is written and
// "a * b c * d" makes " b c " italic, spaces and all.
import type { Inline, SpanNode } from './tree';

type Flags = Pick<SpanNode, 'bold' | 'italic' | 'strike'>;

// Tried in this order at every position.
const DELIMITERS: ReadonlyArray<readonly [string, Flags]> = [
  ['***', { bold: true, italic: true }],
  ['___', { bold: true, italic: true }],
  ['**', { bold: true }],
  ['__', { bold: true }],
  ['~~', { strike: true }],
  ['*', { italic: true }],
  ['_', { italic: true }],
];

export interface InlineOptions {
  // The export readers also turn "![alt](src)" into its alt text and
  // "`code`" into its content; the editor and the viewer do not.
  images?: boolean;
  code?: boolean;
}

interface Bracketed {
  text: string;
  href: string;
  end: number;
}

// "[text](target)" at `open`: the text ends at the first "](", the target at
// the first ")" after it; both must be non-empty.
function readBracketed(text: string, open: number): Bracketed | undefined {
  const middle = text.indexOf('](', open + 1);
  if (middle <= open + 1) return undefined;
  const close = text.indexOf(')', middle + 2);
  if (close <= middle + 2) return undefined;
  return { text: text.slice(open + 1, middle), href: text.slice(middle + 2, close), end: close + 1 };
}

export function parseInline(text: string, options: InlineOptions = {}): Inline[] {
  const out: Inline[] = [];
  let plain = '';
  const flush = () => {
    if (plain) out.push({ type: 'text', text: plain });
    plain = '';
  };
  let i = 0;
  outer: while (i < text.length) {
    const ch = text[i]!;
    if (ch === '\n') {
      flush();
      out.push({ type: 'break' });
      i += 1;
      continue;
    }
    if (options.images && ch === '!' && text[i + 1] === '[') {
      const image = readBracketed(text, i + 1);
      if (image) {
        flush();
        out.push({ type: 'image', alt: image.text });
        i = image.end;
        continue;
      }
    }
    if (ch === '[') {
      const link = readBracketed(text, i);
      if (link) {
        flush();
        out.push({ type: 'link', text: link.text, href: link.href });
        i = link.end;
        continue;
      }
    }
    if (options.code && ch === '`') {
      const close = text.indexOf('`', i + 2);
      if (close > 0) {
        flush();
        out.push({ type: 'code', text: text.slice(i + 1, close) });
        i = close + 1;
        continue;
      }
    }
    for (const [mark, flags] of DELIMITERS) {
      if (!text.startsWith(mark, i)) continue;
      const close = text.indexOf(mark, i + mark.length + 1);
      if (close < 0) continue;
      flush();
      out.push({ type: 'span', ...flags, children: parseInline(text.slice(i + mark.length, close), options) });
      i = close + mark.length;
      continue outer;
    }
    plain += ch;
    i += 1;
  }
  flush();
  return out;
}
