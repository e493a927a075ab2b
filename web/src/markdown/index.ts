// The markdown subset that summaries and templates are written in: its
// reader and writer, the read-only viewer, the rich-text editor, and the
// list reading the Word export shares.
export { markdownFeature } from './markdown-feature';
export { parseMarkdown, splitLines } from './parse';
export { parseInline, type InlineOptions } from './inline';
export { blocksToMarkdown, inlineToMarkdown } from './serialize';
export {
  groupListItems,
  readList,
  readListLine,
  type ListLine,
  type ListQuote,
  type ListReadOptions,
  type RawListGroup,
  type RawListItem,
} from './list';
export { isSummaryTimeAnchor, safeLinkTarget } from './tree';
export { markdownToPlainText, type AnchorOption } from './plain-text';
export type { Block, Inline, ListBlock, ListItem, SpanNode } from './tree';
export { MarkdownViewer, type MarkdownLinkClick, type MarkdownViewerProps } from './viewer';
export { MarkdownEditor, type EditorHelpers, type EditorToolbarAction, type MarkdownEditorProps } from './editor/markdown-editor';
