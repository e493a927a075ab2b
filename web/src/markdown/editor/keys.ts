// The editor's own keys and behaviours: Enter in an empty task item leaves
// the list, Backspace and Delete take a neighbouring link whole, typing in a
// list of task items makes the item a task item, and a task item draws its
// check box.
import { baseKeymap, chainCommands } from 'prosemirror-commands';
import { history, redo, undo } from 'prosemirror-history';
import { keymap } from 'prosemirror-keymap';
import type { Node as PmNode } from 'prosemirror-model';
import { liftListItem, sinkListItem, splitListItem } from 'prosemirror-schema-list';
import { Plugin, TextSelection, type Command } from 'prosemirror-state';
import type { EditorView, NodeView } from 'prosemirror-view';
import { inTaskItem, toggleBold, toggleItalic } from './commands';
import { nodes } from './schema';

// An empty task item goes (its list too when that empties) and an empty
// paragraph opens after the list.
const leaveEmptyTaskItem: Command = (state, dispatch) => {
  const { $from, empty } = state.selection;
  if (!empty || $from.depth < 3) return false;
  const para = $from.parent;
  const item = $from.node($from.depth - 1);
  const list = $from.node($from.depth - 2);
  if (para.content.size || item.type !== nodes.list_item || !item.attrs.task || item.childCount > 1) return false;
  // A nested list keeps the library's rule: the item moves a level out.
  if ($from.node($from.depth - 3).type === nodes.list_item) return false;
  if (dispatch) {
    const listStart = $from.before($from.depth - 2);
    const listEnd = listStart + list.nodeSize;
    const tr = state.tr;
    let after: number;
    if (list.childCount === 1) {
      tr.replaceWith(listStart, listEnd, nodes.paragraph.create());
      after = listStart + 1;
    } else {
      const itemStart = $from.before($from.depth - 1);
      tr.delete(itemStart, itemStart + item.nodeSize);
      const newListEnd = listEnd - item.nodeSize;
      tr.insert(newListEnd, nodes.paragraph.create());
      after = newListEnd + 1;
    }
    tr.setSelection(TextSelection.create(tr.doc, after));
    dispatch(tr.scrollIntoView());
  }
  return true;
};

// A new item after a task item is an unchecked task item.
const splitItem: Command = (state, dispatch) => {
  const task = inTaskItem(state.selection.$from);
  return splitListItem(nodes.list_item, task ? { task: true, checked: false } : undefined)(state, dispatch);
};

const ZERO_WIDTH_SPACE = '\u200b';

// The link beside the caret, looking past the zero-width spaces that give
// the caret its place next to one: the range to delete, spaces included.
function removeLink(direction: 'before' | 'after'): Command {
  return (state, dispatch) => {
    const { $from, empty } = state.selection;
    if (!empty) return false;
    const step = direction === 'before' ? -1 : 1;
    let $at = $from;
    for (;;) {
      const neighbour = direction === 'before' ? $at.nodeBefore : $at.nodeAfter;
      if (neighbour?.type === nodes.link) {
        const end = $at.pos + step * neighbour.nodeSize;
        if (dispatch) dispatch(state.tr.delete(Math.min($from.pos, end), Math.max($from.pos, end)).scrollIntoView());
        return true;
      }
      const text = neighbour?.isText ? neighbour.text! : '';
      if ((direction === 'before' ? text.at(-1) : text[0]) !== ZERO_WIDTH_SPACE) return false;
      $at = state.doc.resolve($at.pos + step);
    }
  };
}

export function editorKeymaps(): Plugin[] {
  return [
    history(),
    keymap({
      Enter: chainCommands(leaveEmptyTaskItem, splitItem),
      Backspace: removeLink('before'),
      Delete: removeLink('after'),
      Tab: sinkListItem(nodes.list_item),
      'Shift-Tab': liftListItem(nodes.list_item),
      'Mod-b': toggleBold,
      'Mod-i': toggleItalic,
      'Mod-z': undo,
      'Shift-Mod-z': redo,
      'Mod-y': redo,
    }),
    keymap(baseKeymap),
  ];
}

/** Typing in an item of a list that holds task items makes it one too. */
export function taskTypingPlugin(): Plugin {
  return new Plugin({
    appendTransaction(transactions, _old, state) {
      if (!transactions.some((tr) => tr.docChanged && tr.getMeta('uiEvent') !== 'paste')) return null;
      const { $from } = state.selection;
      for (let d = $from.depth; d > 1; d -= 1) {
        const item = $from.node(d);
        if (item.type !== nodes.list_item) continue;
        if (item.attrs.task || !item.textContent) return null;
        const list = $from.node(d - 1);
        let holdsTasks = false;
        list.forEach((sibling) => (holdsTasks ||= !!sibling.attrs.task));
        if (!holdsTasks) return null;
        return state.tr.setNodeMarkup($from.before(d), undefined, { task: true, checked: false });
      }
      return null;
    },
  });
}

/** A task item: its check box, then its content. */
export function taskItemView(node: PmNode, view: EditorView, getPos: () => number | undefined): NodeView {
  const dom = document.createElement('li');
  const contentDOM = document.createElement('div');
  let box: HTMLInputElement | undefined;
  const draw = (current: PmNode) => {
    if (current.attrs.task) {
      dom.setAttribute('data-task-item', 'true');
      dom.setAttribute('data-checked', String(current.attrs.checked));
      if (!box) {
        box = document.createElement('input');
        box.type = 'checkbox';
        box.contentEditable = 'false';
        box.addEventListener('mousedown', (event) => {
          event.preventDefault();
          const pos = getPos();
          if (pos === undefined) return;
          const latest = view.state.doc.nodeAt(pos);
          if (!latest) return;
          view.dispatch(view.state.tr.setNodeMarkup(pos, undefined, { ...latest.attrs, checked: !latest.attrs.checked }));
        });
        dom.prepend(box);
      }
      box.checked = !!current.attrs.checked;
    } else {
      dom.removeAttribute('data-task-item');
      dom.removeAttribute('data-checked');
      box?.remove();
      box = undefined;
    }
  };
  dom.appendChild(contentDOM);
  draw(node);
  return {
    dom,
    contentDOM,
    update(next) {
      if (next.type !== node.type) return false;
      node = next;
      draw(next);
      return true;
    },
    stopEvent: (event) => event.target === box,
    ignoreMutation: (mutation) => mutation.target === box || (mutation.type === 'attributes' && mutation.target === dom),
  };
}
