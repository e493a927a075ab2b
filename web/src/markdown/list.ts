// Markdown list lines and their nesting, shared by the document reader and
// the Word export's paragraph reader (which also takes "3)" as a number).
//
// Nesting: a line indented deeper than the open item is its child; otherwise
// the open items indented at least as deep are closed first. A ">" line
// indented deeper than the open item is a quote inside it. Blank lines are
// skipped when a list line follows them; any other line ends the list.

export type ListLineKind = 'task' | 'bullet' | 'ordered';

export interface ListLine {
  indent: number;
  kind: ListLineKind;
  checked: boolean;
  number?: number;
  text: string;
}

export interface ListQuote {
  quote: string[];
}

export interface RawListItem {
  line: ListLine;
  children: Array<RawListItem | ListQuote>;
}

export interface ListReadOptions {
  // The characters that may end a number: "." for the documents, ".)" for
  // the Word export.
  numberEnds?: string;
}

const TASK = /^([ \t]*)[-*+][ \t]+\[([ xX])\](?:[ \t]+(.*))?$/;
const BULLET = /^([ \t]*)[-*+][ \t]+(.*)$/;
const QUOTE_IN_LIST = /^([ \t]*)>[ \t]*(.*)$/;

/** A tab counts as four spaces. */
export function indentWidth(space: string): number {
  let width = 0;
  for (const ch of space) width += ch === '\t' ? 4 : 1;
  return width;
}

function numbered(numberEnds: string): RegExp {
  const ends = numberEnds.replace(/[\]\\^-]/g, '\\$&');
  return new RegExp(`^([ \\t]*)(\\d+)[${ends}][ \\t]+(.*)$`);
}

export function readListLine(line: string, options: ListReadOptions = {}): ListLine | undefined {
  const task = TASK.exec(line);
  if (task) {
    return { indent: indentWidth(task[1]!), kind: 'task', checked: task[2] !== ' ', text: task[3] ?? '' };
  }
  const bullet = BULLET.exec(line);
  if (bullet) return { indent: indentWidth(bullet[1]!), kind: 'bullet', checked: false, text: bullet[2]! };
  const number = numbered(options.numberEnds ?? '.').exec(line);
  if (number) {
    return { indent: indentWidth(number[1]!), kind: 'ordered', checked: false, number: Number(number[2]), text: number[3]! };
  }
  return undefined;
}

export interface ReadList {
  items: RawListItem[];
  // The first line after the list.
  end: number;
}

/** Reads the list whose first line is `lines[start]`. */
export function readList(lines: readonly string[], start: number, options: ListReadOptions = {}): ReadList {
  const items: RawListItem[] = [];
  const open: RawListItem[] = [];
  let i = start;
  let previousWasQuote = false;
  while (i < lines.length) {
    const line = lines[i]!;
    if (!line.trim()) {
      let next = i + 1;
      while (next < lines.length && !lines[next]!.trim()) next += 1;
      if (next < lines.length && readListLine(lines[next]!, options)) {
        i = next;
        previousWasQuote = false;
        continue;
      }
      break;
    }
    const listLine = readListLine(line, options);
    if (listLine) {
      while (open.length && open[open.length - 1]!.line.indent >= listLine.indent) open.pop();
      const item: RawListItem = { line: listLine, children: [] };
      (open.length ? open[open.length - 1]!.children : items).push(item);
      open.push(item);
      previousWasQuote = false;
      i += 1;
      continue;
    }
    const quote = QUOTE_IN_LIST.exec(line);
    if (!quote) break;
    const indent = indentWidth(quote[1]!);
    while (open.length && open[open.length - 1]!.line.indent >= indent) open.pop();
    const owner = open[open.length - 1];
    if (!owner) break;
    const last = owner.children[owner.children.length - 1];
    if (previousWasQuote && last && 'quote' in last) last.quote.push(quote[2]!);
    else owner.children.push({ quote: [quote[2]!] });
    previousWasQuote = true;
    i += 1;
  }
  return { items, end: i };
}

export interface RawListGroup {
  ordered: boolean;
  // The first item's number (numbered lists), else 1.
  start: number;
  items: RawListItem[];
}

/** Consecutive siblings of one kind form one list; task items count as
 *  bulleted. */
export function groupListItems(items: readonly RawListItem[]): RawListGroup[] {
  const groups: RawListGroup[] = [];
  for (const item of items) {
    const ordered = item.line.kind === 'ordered';
    const last = groups[groups.length - 1];
    if (last && last.ordered === ordered) last.items.push(item);
    else groups.push({ ordered, start: ordered ? (item.line.number ?? 1) : 1, items: [item] });
  }
  return groups;
}
