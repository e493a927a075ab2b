// A summary's markdown as the paragraphs of a Word document with their
// runs. A time anchor (a link to a seek target) can stay whole, as its
// markdown, so the reader still sees it.
import type { DocxParagraph, DocxRun } from '../docx';
import {
  groupListItems,
  isSummaryTimeAnchor,
  parseInline,
  readList,
  readListLine,
  type AnchorOption,
  type Inline,
  type RawListItem,
} from '../markdown';

const FENCE = /^```/;

type Flags = Pick<DocxRun, 'bold' | 'italic' | 'strikethrough'>;

function runsOf(nodes: readonly Inline[], keepTimeAnchors: boolean, flags: Flags = {}): DocxRun[] {
  return nodes.flatMap((node): DocxRun[] => {
    switch (node.type) {
      case 'text':
        return [{ text: node.text, ...flags }];
      case 'break':
        return [{ text: ' ', ...flags }];
      case 'image':
        return [{ text: node.alt, ...flags }];
      case 'code':
        return [{ text: node.text, ...flags }];
      case 'link':
        return [{ text: keepTimeAnchors && isSummaryTimeAnchor(node.href) ? `[${node.text}](${node.href})` : node.text, ...flags }];
      case 'span':
        return runsOf(node.children, keepTimeAnchors, {
          ...flags,
          ...(node.bold ? { bold: true } : {}),
          ...(node.italic ? { italic: true } : {}),
          ...(node.strike ? { strikethrough: true } : {}),
        });
    }
  });
}

// Neighbouring runs with equal flags become one; empty ones go.
function merged(runs: DocxRun[]): DocxRun[] {
  const out: DocxRun[] = [];
  for (const run of runs) {
    if (!run.text) continue;
    const last = out[out.length - 1];
    if (last && !!last.bold === !!run.bold && !!last.italic === !!run.italic && !!last.strikethrough === !!run.strikethrough) {
      last.text += run.text;
    } else {
      out.push({ ...run });
    }
  }
  return out;
}

const INLINE = { images: true, code: true } as const;
const HEADING = /^(#{1,6})\s+(.*)$/;
const QUOTE = /^\s*>\s*(.*)$/;
const LIST_OPTIONS = { numberEnds: '.)' };

export function markdownToDocParagraphs(markdown: string, options: AnchorOption = {}): DocxParagraph[] {
  const keep = !!options.keepTimeAnchors;
  const runs = (text: string) => merged(runsOf(parseInline(text, INLINE), keep));
  const out: DocxParagraph[] = [];
  const push = (p: DocxParagraph) => {
    if (p.runs?.length) out.push(p);
  };
  const lines = markdown.replace(/\r\n?/g, '\n').split('\n');
  let pending: string[] = [];
  const close = () => {
    if (pending.length) push({ runs: runs(pending.join(' ')) });
    pending = [];
  };
  const items = (list: readonly RawListItem[], depth: number) => {
    for (const group of groupListItems(list)) {
      for (const item of group.items) {
        const { kind, checked, number, text } = item.line;
        const listMarker = kind === 'task' ? (checked ? '☑' : '☐') : kind === 'ordered' ? `${number ?? 1}.` : undefined;
        push({
          runs: runs(text.trim()),
          listKind: kind === 'ordered' ? 'ordered' : 'unordered',
          indentLevel: depth,
          ...(listMarker ? { listMarker } : {}),
        });
        for (const child of item.children) {
          if ('quote' in child) push({ runs: runs(child.quote.map((l) => l.trim()).join(' ')), quote: true, indentLevel: depth + 1 });
          else items([child], depth + 1);
        }
      }
    }
  };
  let i = 0;
  while (i < lines.length) {
    const line = lines[i]!;
    if (!line.trim()) {
      close();
      i += 1;
      continue;
    }
    // The fence alone goes; the lines between stay ordinary text.
    if (FENCE.test(line)) {
      i += 1;
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      close();
      push({ runs: runs(heading[2]!.trim()), style: heading[1]!.length === 1 ? 'heading1' : 'heading2' });
      i += 1;
      continue;
    }
    if (readListLine(line, LIST_OPTIONS)) {
      close();
      const list = readList(lines, i, LIST_OPTIONS);
      items(list.items, 0);
      i = list.end;
      continue;
    }
    if (QUOTE.test(line)) {
      close();
      const quoted: string[] = [];
      while (i < lines.length && QUOTE.test(lines[i]!)) {
        quoted.push(QUOTE.exec(lines[i]!)![1]!.trim());
        i += 1;
      }
      push({ runs: runs(quoted.join(' ')), quote: true });
      continue;
    }
    pending.push(line.trim());
    i += 1;
  }
  close();
  return out;
}
