// Reordering a list by dragging one of its rows.
export { dropIndex, ListReorder, movedOrder, type ReorderHooks } from './list-reorder';
