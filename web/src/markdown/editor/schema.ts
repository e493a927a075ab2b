// The editor's document: exactly the elements of the markdown subset. What is
// pasted passes these parse rules, so anything else (images, scripts, tables)
// leaves only its text behind.
import { Schema, type DOMOutputSpec, type Node as PmNode } from 'prosemirror-model';
import { isSummaryTimeAnchor, safeLinkTarget } from '../tree';

const HEADING_LEVELS = [1, 2, 3, 4, 5, 6];

function isTaskElement(dom: HTMLElement): boolean {
  return dom.getAttribute('data-task-item') === 'true' || !!dom.querySelector(':scope > input[type=checkbox]');
}

function linkDom(node: PmNode): DOMOutputSpec {
  const href = node.attrs.href as string;
  const attrs: Record<string, string> = {
    'data-markdown-link': 'true',
    'data-href': href,
    contenteditable: 'false',
  };
  const target = safeLinkTarget(href);
  if (target) attrs.href = target;
  if (isSummaryTimeAnchor(href)) attrs['data-time-anchor'] = 'true';
  return ['a', attrs, node.attrs.text as string];
}

export const schema = new Schema({
  nodes: {
    doc: { content: 'block+' },
    paragraph: {
      group: 'block',
      content: 'inline*',
      parseDOM: [{ tag: 'p' }, { tag: 'div', priority: 10 }],
      toDOM: () => ['p', 0],
    },
    heading: {
      group: 'block',
      content: 'inline*',
      attrs: { level: { default: 1 } },
      defining: true,
      parseDOM: HEADING_LEVELS.map((level) => ({ tag: `h${level}`, attrs: { level } })),
      toDOM: (node) => [`h${node.attrs.level as number}`, 0],
    },
    horizontal_rule: {
      group: 'block',
      parseDOM: [{ tag: 'hr' }],
      toDOM: () => ['hr'],
    },
    blockquote: {
      group: 'block',
      content: 'block+',
      defining: true,
      parseDOM: [{ tag: 'blockquote' }],
      toDOM: () => ['blockquote', 0],
    },
    bullet_list: {
      group: 'block',
      content: 'list_item+',
      parseDOM: [{ tag: 'ul' }],
      toDOM: () => ['ul', 0],
    },
    ordered_list: {
      group: 'block',
      content: 'list_item+',
      attrs: { order: { default: 1 } },
      parseDOM: [
        {
          tag: 'ol',
          getAttrs: (dom) => {
            const start = Number((dom as HTMLElement).getAttribute('start') ?? 1);
            return { order: Number.isInteger(start) && start >= 0 ? start : 1 };
          },
        },
      ],
      toDOM: (node) => ['ol', node.attrs.order === 1 ? {} : { start: String(node.attrs.order) }, 0],
    },
    list_item: {
      content: 'paragraph (bullet_list | ordered_list | blockquote)*',
      attrs: { task: { default: false }, checked: { default: false } },
      defining: true,
      parseDOM: [
        {
          tag: 'li',
          getAttrs: (dom) => {
            const el = dom as HTMLElement;
            const box = el.querySelector<HTMLInputElement>(':scope > input[type=checkbox]');
            return {
              task: isTaskElement(el),
              checked: el.getAttribute('data-checked') === 'true' || !!box?.checked,
            };
          },
          // The check box is drawn by the item itself, never read as content.
          contentElement: (dom) => (dom as HTMLElement).querySelector(':scope > div') ?? dom,
        },
      ],
      toDOM: (node) =>
        node.attrs.task
          ? ['li', { 'data-task-item': 'true', 'data-checked': String(node.attrs.checked) }, ['div', 0]]
          : ['li', 0],
    },
    text: { group: 'inline' },
    hard_break: {
      inline: true,
      group: 'inline',
      selectable: false,
      parseDOM: [{ tag: 'br' }],
      toDOM: () => ['br'],
    },
    link: {
      inline: true,
      group: 'inline',
      atom: true,
      selectable: true,
      attrs: { href: {}, text: {} },
      parseDOM: [
        {
          tag: 'a[href]',
          getAttrs: (dom) => {
            const el = dom as HTMLElement;
            const href = el.getAttribute('data-href') ?? el.getAttribute('href') ?? '';
            const text = el.textContent ?? '';
            return href && text ? { href, text } : false;
          },
        },
      ],
      toDOM: linkDom,
    },
  },
  marks: {
    strong: {
      parseDOM: [
        { tag: 'strong' },
        { tag: 'b', getAttrs: (dom) => (dom as HTMLElement).style.fontWeight !== 'normal' && null },
        { style: 'font-weight=bold' },
        { style: 'font-weight', getAttrs: (value) => /^(bold(er)?|[6-9]\d{2})$/.test(value as string) && null },
      ],
      toDOM: () => ['strong', 0],
    },
    em: {
      parseDOM: [{ tag: 'em' }, { tag: 'i' }, { style: 'font-style=italic' }],
      toDOM: () => ['em', 0],
    },
    strike: {
      parseDOM: [{ tag: 's' }, { tag: 'del' }, { tag: 'strike' }, { style: 'text-decoration=line-through' }],
      toDOM: () => ['s', 0],
    },
  },
});

export const nodes = schema.nodes as Record<
  | 'doc'
  | 'paragraph'
  | 'heading'
  | 'horizontal_rule'
  | 'blockquote'
  | 'bullet_list'
  | 'ordered_list'
  | 'list_item'
  | 'text'
  | 'hard_break'
  | 'link',
  import('prosemirror-model').NodeType
>;
export const marks = schema.marks as Record<'strong' | 'em' | 'strike', import('prosemirror-model').MarkType>;
