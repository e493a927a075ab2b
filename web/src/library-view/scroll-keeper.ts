// The library list's scroll positions: one saved context per tab (the first
// card in view and its offset from the top, and the raw offset), put back
// when the tab returns; and the scroll that brings a card to the top. The
// list draws only the cards near its view: a card that is not drawn is
// found by `topOf` (its top in the list), and the place is then only near;
// the call answers false, and the same call once the card is drawn puts
// it exactly.
import { clampScroll } from './library-rules';

export interface ScrollContext {
  anchorFileId?: number;
  anchorOffsetTop: number;
  scrollTop: number;
}

export const TOP: ScrollContext = { anchorOffsetTop: 0, scrollTop: 0 };

const cardsOf = (list: HTMLElement) => Array.from(list.querySelectorAll<HTMLElement>('[data-file-id]'));
const cardOf = (list: HTMLElement, fileId: number) => list.querySelector<HTMLElement>(`[data-file-id="${fileId}"]`);

export function captureScroll(list: HTMLElement): ScrollContext {
  const view = list.getBoundingClientRect();
  const anchor = cardsOf(list).find((card) => {
    const box = card.getBoundingClientRect();
    return box.bottom > view.top && box.top < view.bottom;
  });
  if (!anchor) return { anchorOffsetTop: 0, scrollTop: list.scrollTop };
  return {
    anchorFileId: Number(anchor.dataset.fileId),
    anchorOffsetTop: anchor.getBoundingClientRect().top - view.top,
    scrollTop: list.scrollTop,
  };
}

export function scrollListTo(list: HTMLElement, top: number): void {
  list.scrollTop = clampScroll(top, list.scrollHeight, list.clientHeight);
}

export type CardTop = (fileId: number) => number | undefined;

// Puts the card `offsetTop` below the list's top: exactly when it is drawn
// (true), near when only `topOf` knows it (false); undefined when neither.
function placeCard(list: HTMLElement, fileId: number, offsetTop: number, topOf?: CardTop): boolean | undefined {
  const card = cardOf(list, fileId);
  if (card) {
    const offset = card.getBoundingClientRect().top - list.getBoundingClientRect().top;
    scrollListTo(list, list.scrollTop + offset - offsetTop);
    return true;
  }
  const top = topOf?.(fileId);
  if (top === undefined) return undefined;
  scrollListTo(list, top - offsetTop);
  return false;
}

/** The context's anchor card back at its offset, else the raw offset;
 *  false while the place is only near (see above). */
export function restoreScroll(list: HTMLElement, context: ScrollContext, topOf?: CardTop): boolean {
  const placed = context.anchorFileId !== undefined ? placeCard(list, context.anchorFileId, context.anchorOffsetTop, topOf) : undefined;
  if (placed !== undefined) return placed;
  scrollListTo(list, context.scrollTop);
  return true;
}

/** The card's top at the list's top; false when it is not drawn (then,
 *  with `topOf`, the list is scrolled near it). */
export function scrollCardToTop(list: HTMLElement, fileId: number, topOf?: CardTop): boolean {
  return placeCard(list, fileId, 0, topOf) === true;
}
