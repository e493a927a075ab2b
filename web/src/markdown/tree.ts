// The document tree that the markdown reader gives and the viewer, the editor
// and the exports take: blocks holding inline nodes, nothing else.

export interface TextNode {
  type: 'text';
  text: string;
}
export interface BreakNode {
  type: 'break';
}
export interface LinkNode {
  type: 'link';
  text: string;
  href: string;
}
/** Emphasis: "***" sets bold and italic at once; spans nest. */
export interface SpanNode {
  type: 'span';
  bold?: true;
  italic?: true;
  strike?: true;
  children: Inline[];
}
/** Only the export readers ask for these (images, inline code). */
export interface ImageNode {
  type: 'image';
  alt: string;
}
export interface CodeNode {
  type: 'code';
  text: string;
}
export type Inline = TextNode | BreakNode | LinkNode | SpanNode | ImageNode | CodeNode;

export interface HeadingBlock {
  type: 'heading';
  level: number;
  content: Inline[];
}
export interface RuleBlock {
  type: 'rule';
}
export interface QuoteBlock {
  type: 'quote';
  blocks: Block[];
}
export interface ParagraphBlock {
  type: 'paragraph';
  content: Inline[];
}
export interface ListItem {
  task: boolean;
  checked: boolean;
  content: Inline[];
  // Nested lists and quotes, in the order they were written.
  children: Array<ListBlock | QuoteBlock>;
}
export interface ListBlock {
  type: 'list';
  ordered: boolean;
  start: number;
  items: ListItem[];
}
export type Block = HeadingBlock | RuleBlock | QuoteBlock | ParagraphBlock | ListBlock;

const SEEK_PREFIX = 'tavro://audio/seek';

/** A link target that seeks the recording instead of leaving the page. */
export function isSummaryTimeAnchor(href: string): boolean {
  return href.startsWith(SEEK_PREFIX);
}

/** The target a rendered link may carry: web addresses and time anchors;
 *  anything else (javascript:, file:, data:) is shown without one. */
export function safeLinkTarget(href: string): string | undefined {
  if (isSummaryTimeAnchor(href)) return href;
  return /^https?:\/\//i.test(href) ? href : undefined;
}
