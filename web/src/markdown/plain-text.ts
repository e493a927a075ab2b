// A markdown text as plain text, for exports and search snippets: marks
// removed line by line, links as their text (a time anchor may stay whole),
// images as their alt text, HTML tags dropped.
import { isSummaryTimeAnchor } from './tree';

export interface AnchorOption {
  keepTimeAnchors?: boolean;
}

const FENCE = /^```/;

function plainLine(line: string, keepTimeAnchors: boolean): string {
  let text = FENCE.test(line) ? '' : line.trimStart();
  text = text
    .replace(/^#{1,6}\s+/, '')
    .replace(/^>\s?/, '')
    .replace(/^[-*+]\s+/, '')
    .replace(/^\d+[.)]\s+/, '');
  text = text
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\[([^\]]*)\]\(([^)]*)\)/g, (whole, label: string, target: string) =>
      keepTimeAnchors && isSummaryTimeAnchor(target) ? whole : label,
    )
    .replace(/`([^`]*)`/g, '$1')
    .replace(/\*\*(.+?)\*\*/g, '$1')
    .replace(/__(.+?)__/g, '$1')
    .replace(/\*(.+?)\*/g, '$1')
    .replace(/_(.+?)_/g, '$1')
    .replace(/~~(.+?)~~/g, '$1')
    .replace(/<[^>]+>/g, '');
  return text.trim();
}

export function markdownToPlainText(markdown: string, options: AnchorOption = {}): string {
  return markdown
    .replace(/\r\n?/g, '\n')
    .split('\n')
    .map((line) => plainLine(line, !!options.keepTimeAnchors))
    .join('\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}
