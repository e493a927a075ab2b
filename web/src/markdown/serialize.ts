// The document tree written back as markdown: what the editor emits after
// every change. Blocks are trimmed, empty ones dropped and the rest joined
// by one blank line; a task item always uses "-"; nested lists and quotes
// are indented four spaces deeper than their item.
import type { Block, Inline, ListBlock, QuoteBlock } from './tree';

const ZERO_WIDTH_SPACE = /\u200b/g;
const NESTED_INDENT = 4;

function span(open: string, inner: string): string {
  return inner ? open + inner + open : '';
}

export function inlineToMarkdown(nodes: readonly Inline[]): string {
  return nodes
    .map((node) => {
      switch (node.type) {
        case 'text':
          return node.text.replace(ZERO_WIDTH_SPACE, '');
        case 'break':
          return '\n';
        case 'link':
          return `[${node.text}](${node.href})`;
        case 'image':
          return node.alt;
        case 'code':
          return node.text;
        case 'span': {
          let inner = inlineToMarkdown(node.children);
          if (node.strike) inner = span('~~', inner);
          if (node.italic) inner = span('*', inner);
          if (node.bold) inner = span('**', inner);
          return inner;
        }
      }
    })
    .join('');
}

function quoteLines(quote: QuoteBlock): string[] {
  return quote.blocks
    .map(blockToMarkdown)
    .filter((text) => text)
    .flatMap((text) => text.split('\n'))
    .map((line) => '> ' + line);
}

function listLines(list: ListBlock, indent: number): string[] {
  const pad = ' '.repeat(indent);
  return list.items.flatMap((item, index) => {
    const marker = item.task ? `- [${item.checked ? 'x' : ' '}] ` : list.ordered ? `${list.start + index}. ` : '- ';
    const own = pad + marker + inlineToMarkdown(item.content).trim();
    const nested = item.children.flatMap((child) =>
      child.type === 'list'
        ? listLines(child, indent + NESTED_INDENT)
        : quoteLines(child).map((line) => ' '.repeat(indent + NESTED_INDENT) + line),
    );
    return [own, ...nested];
  });
}

function blockToMarkdown(block: Block): string {
  switch (block.type) {
    case 'heading':
      return '#'.repeat(block.level) + ' ' + inlineToMarkdown(block.content).trim();
    case 'rule':
      return '---';
    case 'paragraph':
      return inlineToMarkdown(block.content).trim();
    case 'quote':
      return quoteLines(block).join('\n');
    case 'list':
      return listLines(block, 0).join('\n');
  }
}

export function blocksToMarkdown(blocks: readonly Block[]): string {
  return blocks
    .map((block) => blockToMarkdown(block).trim())
    .filter((text) => text)
    .join('\n\n');
}
