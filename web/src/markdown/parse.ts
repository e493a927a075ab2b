// The markdown subset that summaries and templates are written in, read into
// the document tree. Line based: a heading needs no space after its marks,
// a quote needs "> " (">text" is a paragraph), and "--- more" is a paragraph.
import { parseInline } from './inline';
import { groupListItems, readList, readListLine, type RawListItem } from './list';
import type { Block, ListBlock, ListItem, QuoteBlock } from './tree';

const HEADING = /^(#{1,6})(?!#)[ \t]*(\S.*)$/;
const RULES = new Set(['---', '***', '___']);
const QUOTE_PREFIX = '> ';

export function splitLines(text: string): string[] {
  return text.split(/\r?\n/);
}

function startsBlock(line: string): boolean {
  const trimmed = line.trim();
  return HEADING.test(trimmed) || RULES.has(trimmed) || trimmed.startsWith(QUOTE_PREFIX) || !!readListLine(line);
}

function toItem(raw: RawListItem): ListItem {
  const children: ListItem['children'] = [];
  const pending: RawListItem[] = [];
  const flush = () => {
    children.push(...toLists(pending));
    pending.length = 0;
  };
  for (const child of raw.children) {
    if ('quote' in child) {
      flush();
      const quote: QuoteBlock = {
        type: 'quote',
        blocks: child.quote.map((line) => ({ type: 'paragraph', content: parseInline(line.trim()) })),
      };
      children.push(quote);
    } else {
      pending.push(child);
    }
  }
  flush();
  return { task: raw.line.kind === 'task', checked: raw.line.checked, content: parseInline(raw.line.text.trim()), children };
}

function toLists(items: readonly RawListItem[]): ListBlock[] {
  return groupListItems(items).map((group) => ({
    type: 'list',
    ordered: group.ordered,
    start: group.start,
    items: group.items.map(toItem),
  }));
}

export function parseMarkdown(text: string): Block[] {
  const lines = splitLines(text);
  const blocks: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i]!;
    const trimmed = line.trim();
    if (!trimmed) {
      i += 1;
      continue;
    }
    const heading = HEADING.exec(trimmed);
    if (heading) {
      blocks.push({ type: 'heading', level: heading[1]!.length, content: parseInline(heading[2]!.trim()) });
      i += 1;
      continue;
    }
    if (RULES.has(trimmed)) {
      blocks.push({ type: 'rule' });
      i += 1;
      continue;
    }
    if (trimmed.startsWith(QUOTE_PREFIX)) {
      const inner: string[] = [];
      while (i < lines.length && lines[i]!.trim().startsWith(QUOTE_PREFIX)) {
        inner.push(lines[i]!.trim().slice(QUOTE_PREFIX.length));
        i += 1;
      }
      blocks.push({ type: 'quote', blocks: parseMarkdown(inner.join('\n')) });
      continue;
    }
    if (readListLine(line)) {
      const list = readList(lines, i);
      blocks.push(...toLists(list.items));
      i = list.end;
      continue;
    }
    const paragraph: string[] = [trimmed];
    i += 1;
    while (i < lines.length && lines[i]!.trim() && !startsBlock(lines[i]!)) {
      paragraph.push(lines[i]!.trim());
      i += 1;
    }
    blocks.push({ type: 'paragraph', content: parseInline(paragraph.join('\n')) });
  }
  return blocks;
}
