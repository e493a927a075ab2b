// The read-only document of a markdown text, rendered as React elements
// (never as an HTML string). No click on a link navigates the web view: a
// link is reported to `onLinkClick`, and only web addresses and time anchors
// carry a target at all.
import { useMemo, type MouseEvent, type ReactNode, type Ref } from 'react';
import './markdown.css';
import { parseMarkdown } from './parse';
import { isSummaryTimeAnchor, safeLinkTarget, type Block, type Inline, type ListItem } from './tree';

export interface MarkdownLinkClick {
  href: string;
  isSummaryTimeAnchor: boolean;
  text: string;
}

export interface MarkdownViewerProps {
  value: string;
  onLinkClick?: (link: MarkdownLinkClick) => void;
  // The content element, for callers that mark text inside it.
  contentRef?: Ref<HTMLDivElement>;
  className?: string;
}

type LinkHandler = MarkdownViewerProps['onLinkClick'];

function renderInline(nodes: readonly Inline[], onLinkClick: LinkHandler): ReactNode[] {
  return nodes.map((node, key) => {
    switch (node.type) {
      case 'text':
        return node.text;
      case 'break':
        return <br key={key} />;
      case 'image':
        return node.alt;
      case 'code':
        return node.text;
      case 'link': {
        const anchor = isSummaryTimeAnchor(node.href);
        const click = (event: MouseEvent) => {
          event.preventDefault();
          onLinkClick?.({ href: node.href, isSummaryTimeAnchor: anchor, text: node.text });
        };
        return (
          <a
            key={key}
            href={safeLinkTarget(node.href)}
            data-markdown-link="true"
            data-time-anchor={anchor ? 'true' : undefined}
            onClick={click}
          >
            {node.text}
          </a>
        );
      }
      case 'span': {
        let inner: ReactNode = renderInline(node.children, onLinkClick);
        if (node.strike) inner = <s>{inner}</s>;
        if (node.italic) inner = <em>{inner}</em>;
        if (node.bold) inner = <strong>{inner}</strong>;
        return <span key={key}>{inner}</span>;
      }
    }
  });
}

function renderItem(item: ListItem, key: number, onLinkClick: LinkHandler): ReactNode {
  return (
    <li key={key} data-task-item={item.task ? 'true' : undefined}>
      {item.task && <input type="checkbox" checked={item.checked} disabled readOnly />}
      {renderInline(item.content, onLinkClick)}
      {renderBlocks(item.children, onLinkClick)}
    </li>
  );
}

function renderBlocks(blocks: readonly Block[], onLinkClick: LinkHandler): ReactNode[] {
  return blocks.map((block, key) => {
    switch (block.type) {
      case 'heading': {
        const Tag = `h${block.level}` as 'h1';
        return <Tag key={key}>{renderInline(block.content, onLinkClick)}</Tag>;
      }
      case 'rule':
        return <hr key={key} />;
      case 'paragraph':
        return <p key={key}>{renderInline(block.content, onLinkClick)}</p>;
      case 'quote':
        return <blockquote key={key}>{renderBlocks(block.blocks, onLinkClick)}</blockquote>;
      case 'list': {
        const items = block.items.map((item, index) => renderItem(item, index, onLinkClick));
        return block.ordered ? (
          <ol key={key} start={block.start === 1 ? undefined : block.start}>
            {items}
          </ol>
        ) : (
          <ul key={key}>{items}</ul>
        );
      }
    }
  });
}

export function MarkdownViewer({ value, onLinkClick, contentRef, className }: MarkdownViewerProps) {
  const blocks = useMemo(() => parseMarkdown(value), [value]);
  return (
    <div ref={contentRef} className={className ? `markdown-document ${className}` : "markdown-document"} data-markdown-viewer="true">
      {renderBlocks(blocks, onLinkClick)}
    </div>
  );
}
