// The editor's document and the markdown tree, both ways: the tree is what
// the reader gives and the writer takes, so markdown enters and leaves the
// editor by the same rules as the viewer's.
import type { Mark, Node as PmNode } from 'prosemirror-model';
import { parseMarkdown } from '../parse';
import { blocksToMarkdown } from '../serialize';
import type { Block, Inline, ListBlock, ListItem, QuoteBlock, SpanNode } from '../tree';
import { marks, nodes, schema } from './schema';

// ---- markdown to document

function inlineNodes(inline: readonly Inline[], active: readonly Mark[] = []): PmNode[] {
  return inline.flatMap((node): PmNode[] => {
    switch (node.type) {
      case 'text':
        return node.text ? [schema.text(node.text, active)] : [];
      case 'image':
        return node.alt ? [schema.text(node.alt, active)] : [];
      case 'code':
        return node.text ? [schema.text(node.text, active)] : [];
      case 'break':
        return [nodes.hard_break.create()];
      case 'link':
        return [nodes.link.create({ href: node.href, text: node.text }, null, active)];
      case 'span': {
        let inner = active;
        if (node.bold) inner = marks.strong.create().addToSet(inner);
        if (node.italic) inner = marks.em.create().addToSet(inner);
        if (node.strike) inner = marks.strike.create().addToSet(inner);
        return inlineNodes(node.children, inner);
      }
    }
  });
}

function itemNode(item: ListItem): PmNode {
  return nodes.list_item.create({ task: item.task, checked: item.checked }, [
    nodes.paragraph.create(null, inlineNodes(item.content)),
    ...item.children.map(blockNode),
  ]);
}

function blockNode(block: Block): PmNode {
  switch (block.type) {
    case 'heading':
      return nodes.heading.create({ level: block.level }, inlineNodes(block.content));
    case 'rule':
      return nodes.horizontal_rule.create();
    case 'paragraph':
      return nodes.paragraph.create(null, inlineNodes(block.content));
    case 'quote': {
      const inner = block.blocks.map(blockNode);
      return nodes.blockquote.create(null, inner.length ? inner : [nodes.paragraph.create()]);
    }
    case 'list':
      return block.ordered
        ? nodes.ordered_list.create({ order: block.start }, block.items.map(itemNode))
        : nodes.bullet_list.create(null, block.items.map(itemNode));
  }
}

export function markdownToDoc(markdown: string): PmNode {
  const blocks = parseMarkdown(markdown).map(blockNode);
  return nodes.doc.create(null, blocks.length ? blocks : [nodes.paragraph.create()]);
}

// ---- document to markdown

const MARK_FLAGS: Record<string, keyof Pick<SpanNode, 'bold' | 'italic' | 'strike'>> = {
  strong: 'bold',
  em: 'italic',
  strike: 'strike',
};

// Text nodes carry sets of marks; the tree nests spans. Marks still open
// stay open, the rest close, and the new ones open inside.
function inlineOf(parent: PmNode): Inline[] {
  const root: Inline[] = [];
  const open: Array<{ mark: Mark; children: Inline[] }> = [];
  parent.forEach((child) => {
    const childMarks = child.marks.filter((m) => m.type.name in MARK_FLAGS);
    let keep = 0;
    while (keep < open.length && open[keep]!.mark.isInSet(childMarks)) keep += 1;
    open.length = keep;
    for (const mark of childMarks) {
      if (open.some((o) => o.mark.eq(mark))) continue;
      const span: SpanNode = { type: 'span', [MARK_FLAGS[mark.type.name]!]: true, children: [] };
      (open.length ? open[open.length - 1]!.children : root).push(span);
      open.push({ mark, children: span.children });
    }
    const target = open.length ? open[open.length - 1]!.children : root;
    if (child.isText) target.push({ type: 'text', text: child.text ?? '' });
    else if (child.type === nodes.hard_break) target.push({ type: 'break' });
    else if (child.type === nodes.link) target.push({ type: 'link', href: child.attrs.href, text: child.attrs.text });
  });
  return root;
}

function childBlocks(node: PmNode): Block[] {
  const out: Block[] = [];
  node.forEach((child) => out.push(blockOf(child)));
  return out;
}

function listOf(node: PmNode): ListBlock {
  const items: ListItem[] = [];
  node.forEach((item) => {
    let content: Inline[] = [];
    const children: Array<ListBlock | QuoteBlock> = [];
    item.forEach((child, _offset, index) => {
      if (index === 0 && child.type === nodes.paragraph) content = inlineOf(child);
      else if (child.type === nodes.blockquote) children.push({ type: 'quote', blocks: childBlocks(child) });
      else if (child.type === nodes.bullet_list || child.type === nodes.ordered_list) children.push(listOf(child));
    });
    items.push({ task: !!item.attrs.task, checked: !!item.attrs.checked, content, children });
  });
  const ordered = node.type === nodes.ordered_list;
  return { type: 'list', ordered, start: ordered ? (node.attrs.order as number) : 1, items };
}

function blockOf(node: PmNode): Block {
  if (node.type === nodes.heading) return { type: 'heading', level: node.attrs.level as number, content: inlineOf(node) };
  if (node.type === nodes.horizontal_rule) return { type: 'rule' };
  if (node.type === nodes.blockquote) return { type: 'quote', blocks: childBlocks(node) };
  if (node.type === nodes.bullet_list || node.type === nodes.ordered_list) return listOf(node);
  return { type: 'paragraph', content: inlineOf(node) };
}

export function docToMarkdown(doc: PmNode): string {
  return blocksToMarkdown(childBlocks(doc));
}
