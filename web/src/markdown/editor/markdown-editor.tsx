// The rich-text editor of a markdown text: the rendered document, editable,
// with a formatting toolbar; every change, leaving the area and every
// toolbar command emit the markdown again. The document holds only the
// subset's elements, so what is typed or pasted always has a markdown form.
import {
  BoldOutlined,
  CheckSquareOutlined,
  ItalicOutlined,
  LineOutlined,
  MenuUnfoldOutlined,
  OrderedListOutlined,
  StrikethroughOutlined,
  UnorderedListOutlined,
} from '@ant-design/icons';
import { Button, Divider } from 'antd';
import { EditorState, TextSelection, type Command } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { Fragment, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { isSummaryTimeAnchor } from '../tree';
import type { MarkdownLinkClick } from '../viewer';
import {
  activeState,
  insertDivider,
  toggleBold,
  toggleBulletList,
  toggleHeading,
  toggleItalic,
  toggleOrderedList,
  toggleQuote,
  toggleStrike,
  toggleTaskList,
  type ActiveState,
} from './commands';
import { docToMarkdown, markdownToDoc } from './convert';
import { editorKeymaps, taskItemView, taskTypingPlugin } from './keys';
import { nodes, schema } from './schema';
import '../markdown.css';

const ZERO_WIDTH_SPACE = '\u200b';

export interface EditorHelpers {
  emitChange(): void;
  focus(): void;
  insertText(text: string): void;
  insertLink(link: { href: string; text: string }): void;
}

export interface EditorToolbarAction {
  key: string;
  title: string;
  icon: ReactNode;
  disabled?: boolean;
  onSelect(editor: HTMLElement, helpers: EditorHelpers): void;
}

export interface MarkdownEditorProps {
  value: string;
  onChange(markdown: string): void;
  maxLength?: number;
  onLinkClick?: (link: MarkdownLinkClick) => void;
  toolbarActions?: readonly EditorToolbarAction[];
  toolbarActionsPlacement?: 'start' | 'end';
}

interface ToolbarButton {
  key: string;
  titleKey: string;
  icon: ReactNode;
  command: Command;
  active: (state: ActiveState) => boolean;
}

// fixed-text: heading levels are shown as "H1".."H4" in every language.
const headingIcon = (level: number) => <span className="markdown-editor-heading-icon">{`H${level}`}</span>;

const GROUPS: ToolbarButton[][] = [
  [
    { key: 'bold', titleKey: 'markdownBold', icon: <BoldOutlined />, command: toggleBold, active: (s) => s.bold },
    { key: 'italic', titleKey: 'markdownItalic', icon: <ItalicOutlined />, command: toggleItalic, active: (s) => s.italic },
    { key: 'strike', titleKey: 'markdownStrikethrough', icon: <StrikethroughOutlined />, command: toggleStrike, active: (s) => s.strike },
  ],
  [1, 2, 3, 4].map((level) => ({
    key: `heading${level}`,
    titleKey: `markdownHeading${level}`,
    icon: headingIcon(level),
    command: toggleHeading(level),
    active: (s: ActiveState) => s.heading === level,
  })),
  [
    { key: 'bulletList', titleKey: 'markdownBulletedList', icon: <UnorderedListOutlined />, command: toggleBulletList, active: (s) => s.bulletList },
    { key: 'orderedList', titleKey: 'markdownNumberedList', icon: <OrderedListOutlined />, command: toggleOrderedList, active: (s) => s.orderedList },
    { key: 'taskList', titleKey: 'markdownTaskList', icon: <CheckSquareOutlined />, command: toggleTaskList, active: (s) => s.taskItem },
  ],
  [
    { key: 'quote', titleKey: 'markdownQuote', icon: <MenuUnfoldOutlined />, command: toggleQuote, active: (s) => s.quote },
    { key: 'divider', titleKey: 'markdownDivider', icon: <LineOutlined />, command: insertDivider, active: () => false },
  ],
];

function cut(markdown: string, maxLength: number | undefined): string {
  return maxLength !== undefined && markdown.length > maxLength ? markdown.slice(0, maxLength) : markdown;
}

function createState(markdown: string): EditorState {
  return EditorState.create({ doc: markdownToDoc(markdown), plugins: [...editorKeymaps(), taskTypingPlugin()] });
}

export function MarkdownEditor(props: MarkdownEditorProps) {
  const { value, maxLength, toolbarActions = [], toolbarActionsPlacement = 'end' } = props;
  const { t } = useTranslation();
  const mount = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const lastEmitted = useRef(cut(value, maxLength));
  const propsRef = useRef(props);
  propsRef.current = props;
  const [active, setActive] = useState<ActiveState | undefined>();
  const [length, setLength] = useState(lastEmitted.current.length);

  const emit = () => {
    const view = viewRef.current;
    if (!view) return;
    const markdown = cut(docToMarkdown(view.state.doc), propsRef.current.maxLength);
    setLength(markdown.length);
    if (markdown === lastEmitted.current) return;
    lastEmitted.current = markdown;
    propsRef.current.onChange(markdown);
  };

  useEffect(() => {
    const view = new EditorView(mount.current!, {
      state: createState(value),
      nodeViews: { list_item: taskItemView },
      dispatchTransaction(tr) {
        const next = view.state.apply(tr);
        view.updateState(next);
        setActive(activeState(next));
        if (tr.docChanged) emit();
      },
      handleDOMEvents: {
        blur: () => {
          emit();
          return false;
        },
        click: (_view, event) => {
          const link = (event.target as Element | null)?.closest?.('a[data-markdown-link]');
          if (!link) return false;
          event.preventDefault();
          const href = link.getAttribute('data-href') ?? '';
          propsRef.current.onLinkClick?.({ href, isSummaryTimeAnchor: isSummaryTimeAnchor(href), text: link.textContent ?? '' });
          return true;
        },
      },
    });
    viewRef.current = view;
    setActive(activeState(view.state));
    return () => {
      view.destroy();
      viewRef.current = null;
    };
    // The view is made once; later values arrive through the effect below.
  }, []);

  useEffect(() => {
    const view = viewRef.current;
    if (!view || value === lastEmitted.current) return;
    lastEmitted.current = value;
    setLength(cut(value, maxLength).length);
    view.updateState(createState(value));
    setActive(activeState(view.state));
  }, [value, maxLength]);

  const run = (command: Command) => {
    const view = viewRef.current;
    if (!view) return;
    command(view.state, view.dispatch, view);
    view.focus();
    emit();
  };

  const helpers: EditorHelpers = {
    emitChange: emit,
    focus: () => viewRef.current?.focus(),
    insertText: (text) => run((state, dispatch) => (dispatch?.(state.tr.insertText(text)), true)),
    insertLink: ({ href, text }) =>
      run((state, dispatch) => {
        const view = viewRef.current!;
        // A zero-width space after the link gives the caret a place to stand
        // beside it; it never reaches the markdown.
        const inserted = [nodes.link.create({ href, text }), schema.text(ZERO_WIDTH_SPACE)];
        let tr = state.tr;
        let at: number;
        if (view.hasFocus()) {
          at = state.selection.from;
          tr = tr.replaceWith(state.selection.from, state.selection.to, inserted);
        } else {
          // The caret is elsewhere: the link goes at the document's end.
          const last = state.doc.lastChild!;
          if (last.type === nodes.paragraph) {
            at = state.doc.content.size - 1;
            tr = tr.insert(at, inserted);
          } else {
            at = state.doc.content.size + 1;
            tr = tr.insert(state.doc.content.size, nodes.paragraph.create(null, inserted));
          }
        }
        tr = tr.setSelection(TextSelection.create(tr.doc, at + inserted[0]!.nodeSize + inserted[1]!.nodeSize));
        dispatch?.(tr.scrollIntoView());
        return true;
      }),
  };

  const custom = (placement: 'start' | 'end') =>
    toolbarActionsPlacement === placement
      ? toolbarActions.map((action) => (
          <Button
            key={action.key}
            type="text"
            size="small"
            title={action.title}
            aria-label={action.title}
            icon={action.icon}
            disabled={action.disabled}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => viewRef.current && action.onSelect(viewRef.current.dom, helpers)}
          />
        ))
      : [];

  const startActions = custom('start');
  return (
    <div className="markdown-editor" data-markdown-editor="true">
      <div className="markdown-editor-toolbar" role="toolbar">
        {startActions}
        {startActions.length > 0 && <Divider type="vertical" />}
        {GROUPS.map((group, index) => (
          <Fragment key={index}>
            {index > 0 && <Divider type="vertical" />}
            {group.map((button) => {
              const on = !!active && button.active(active);
              return (
                <Button
                  key={button.key}
                  type="text"
                  size="small"
                  title={t(button.titleKey)}
                  aria-label={t(button.titleKey)}
                  aria-pressed={on}
                  className={on ? 'markdown-editor-button is-active' : 'markdown-editor-button'}
                  icon={button.icon}
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => run(button.command)}
                />
              );
            })}
          </Fragment>
        ))}
        {custom('end')}
        {maxLength !== undefined && (
          <span className="markdown-editor-counter" data-testid="markdown-editor-counter">{`${length}/${maxLength}`}</span>
        )}
      </div>
      <div ref={mount} className="markdown-editor-area markdown-document" />
    </div>
  );
}
