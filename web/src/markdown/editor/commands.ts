// The toolbar's commands and the active state of its buttons. Bold, italic
// and the two list kinds are the editing library's own; heading, quote,
// divider and task list follow the editor's rules.
import { lift, setBlockType, toggleMark, wrapIn } from 'prosemirror-commands';
import type { MarkType, Node as PmNode, NodeType, ResolvedPos } from 'prosemirror-model';
import { liftListItem, wrapInList, wrapRangeInList } from 'prosemirror-schema-list';
import { TextSelection, type Command, type EditorState } from 'prosemirror-state';
import { liftTarget } from 'prosemirror-transform';
import { marks, nodes } from './schema';

const isList = (type: NodeType) => type === nodes.bullet_list || type === nodes.ordered_list;

export const toggleBold: Command = toggleMark(marks.strong);
export const toggleItalic: Command = toggleMark(marks.em);
// Taking strike out of a struck selection splits the struck text around
// it and keeps it selected; the mark's own toggle does exactly that.
export const toggleStrike: Command = toggleMark(marks.strike);

/** Same list again lifts the items out; the other kind changes the list. */
export function toggleList(listType: NodeType): Command {
  return (state, dispatch) => {
    const { $from, $to } = state.selection;
    const range = $from.blockRange($to, (node) => isList(node.type));
    if (range) {
      if (range.parent.type === listType) return liftListItem(nodes.list_item)(state, dispatch);
      if (dispatch) dispatch(state.tr.setNodeMarkup(range.$from.before(range.depth), listType));
      return true;
    }
    return wrapInList(listType)(state, dispatch);
  };
}

export const toggleBulletList = toggleList(nodes.bullet_list);
export const toggleOrderedList = toggleList(nodes.ordered_list);

/** The same heading again turns the block back into a paragraph. */
export function toggleHeading(level: number): Command {
  return (state, dispatch) => {
    const parent = state.selection.$from.parent;
    if (parent.type === nodes.heading && parent.attrs.level === level) {
      return setBlockType(nodes.paragraph)(state, dispatch);
    }
    return setBlockType(nodes.heading, { level })(state, dispatch);
  };
}

/** Quote inside a quote removes the quote around the caret. */
export const toggleQuote: Command = (state, dispatch) => {
  const { $from, $to } = state.selection;
  const range = $from.blockRange($to, (node) => node.type === nodes.blockquote);
  if (range) {
    const target = liftTarget(range);
    if (target === null) return lift(state, dispatch);
    if (dispatch) dispatch(state.tr.lift(range, target).scrollIntoView());
    return true;
  }
  return wrapIn(nodes.blockquote)(state, dispatch);
};

/** A rule before the top-level block at the caret; the caret stays there. */
export const insertDivider: Command = (state, dispatch) => {
  const { $from } = state.selection;
  const pos = $from.depth >= 1 ? $from.before(1) : state.doc.content.size;
  if (dispatch) dispatch(state.tr.insert(pos, nodes.horizontal_rule.create()).scrollIntoView());
  return true;
};

interface FoundItem {
  node: PmNode;
  pos: number;
}

// The list items whose own text the selection touches.
function selectedItems(state: EditorState): FoundItem[] {
  const { from, to, $from } = state.selection;
  const found: FoundItem[] = [];
  const seen = new Set<number>();
  const add = ($pos: ResolvedPos) => {
    if ($pos.depth < 2 || !$pos.parent.isTextblock) return;
    const item = $pos.node($pos.depth - 1);
    if (item.type !== nodes.list_item) return;
    const pos = $pos.before($pos.depth - 1);
    if (!seen.has(pos)) {
      seen.add(pos);
      found.push({ node: item, pos });
    }
  };
  add($from);
  state.doc.nodesBetween(from, to, (node, pos) => {
    if (node.isTextblock) add(state.doc.resolve(pos + 1));
    return true;
  });
  return found.sort((a, b) => a.pos - b.pos);
}

export function inTaskItem($pos: ResolvedPos): PmNode | undefined {
  for (let d = $pos.depth; d > 0; d -= 1) {
    const node = $pos.node(d);
    if (node.type === nodes.list_item) return node.attrs.task ? node : undefined;
  }
  return undefined;
}

const MAX_LIFTS = 32;

// Every selected item is a task item: they become paragraphs, lists split
// around them, and the caret goes to the first.
const untaskItems = (state: EditorState, items: FoundItem[], dispatch: NonNullable<Parameters<Command>[1]>) => {
  let tr = state.tr;
  for (const { node, pos } of items) tr = tr.setNodeMarkup(pos, undefined, { ...node.attrs, task: false, checked: false });
  const firstText = items[0]!.pos + 2;
  let current = state.apply(tr);
  for (let i = 0; i < MAX_LIFTS; i += 1) {
    const { $from, $to } = current.selection;
    const range = $from.blockRange($to, (node) => isList(node.type));
    if (!range) break;
    let lifted: typeof tr | undefined;
    liftListItem(nodes.list_item)(current, (t) => (lifted = t));
    if (!lifted) break;
    for (const step of lifted.steps) tr.step(step);
    current = current.apply(lifted);
  }
  const caret = tr.mapping.map(firstText);
  tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(caret, tr.doc.content.size))));
  dispatch(tr.scrollIntoView());
};

export const toggleTaskList: Command = (state, dispatch) => {
  const items = selectedItems(state);
  if (items.length && items.every((i) => i.node.attrs.task)) {
    if (dispatch) untaskItems(state, items, dispatch);
    return true;
  }
  if (items.length) {
    if (dispatch) {
      const tr = state.tr;
      for (const { node, pos } of items) if (!node.attrs.task) tr.setNodeMarkup(pos, undefined, { ...node.attrs, task: true, checked: false });
      dispatch(tr);
    }
    return true;
  }
  // Plain blocks: wrapped together into one new bulleted list of task items.
  const { from, to } = state.selection;
  const tr = state.tr.setBlockType(from, to, nodes.paragraph);
  const $from = tr.doc.resolve(tr.mapping.map(from));
  const $to = tr.doc.resolve(tr.mapping.map(to));
  const range = $from.blockRange($to);
  if (!range || !wrapRangeInList(tr, range, nodes.bullet_list)) return false;
  if (dispatch) {
    const start = tr.mapping.map(from);
    const end = tr.mapping.map(to);
    tr.doc.nodesBetween(start, end, (node, pos) => {
      if (node.type === nodes.list_item && !node.attrs.task) tr.setNodeMarkup(pos, undefined, { task: true, checked: false });
      return true;
    });
    dispatch(tr.scrollIntoView());
  }
  return true;
};

// ---- active state of the toolbar buttons

export interface ActiveState {
  bold: boolean;
  italic: boolean;
  strike: boolean;
  heading: number | undefined;
  quote: boolean;
  bulletList: boolean;
  orderedList: boolean;
  taskItem: boolean;
}

function markActive(state: EditorState, type: MarkType): boolean {
  const { from, $from, to, empty } = state.selection;
  if (empty) return !!type.isInSet(state.storedMarks ?? $from.marks());
  return state.doc.rangeHasMark(from, to, type);
}

export function activeState(state: EditorState): ActiveState {
  const { $from } = state.selection;
  let quote = false;
  let list: NodeType | undefined;
  let item: PmNode | undefined;
  for (let d = $from.depth; d > 0; d -= 1) {
    const node = $from.node(d);
    if (node.type === nodes.blockquote) quote = true;
    if (!item && node.type === nodes.list_item) item = node;
    if (!list && isList(node.type)) list = node.type;
  }
  const parent = $from.parent;
  const level = parent.type === nodes.heading ? (parent.attrs.level as number) : undefined;
  const task = !!item?.attrs.task;
  return {
    bold: markActive(state, marks.strong),
    italic: markActive(state, marks.em),
    strike: markActive(state, marks.strike),
    heading: level !== undefined && level <= 4 ? level : undefined,
    quote,
    bulletList: list === nodes.bullet_list && !task,
    orderedList: list === nodes.ordered_list,
    taskItem: task,
  };
}
