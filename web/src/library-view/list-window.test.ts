import { describe, expect, it } from 'vitest';
import { listWindow, rowTops, topOf } from './list-window';
import { restoreScroll, scrollCardToTop } from './scroll-keeper';

const keys = (n: number) => Array.from({ length: n }, (_, i) => `card:${i + 1}`);

describe('the drawn rows of a long list', () => {
  const heights = rowTops(keys(10_000), new Map(), 100);

  it.each([
    // scrollTop, view, margin → start, end
    [0, 500, 0, 0, 5],
    [0, 500, 200, 0, 7],
    [150, 500, 0, 1, 7],
    [999_500, 500, 300, 9992, 10_000],
    [5_000_000, 500, 0, 10_000, 10_000],
  ])('scrolled to %s with a view of %s and a margin of %s: rows %s..%s', (scrollTop, view, margin, start, end) => {
    const w = listWindow(heights, scrollTop, view, margin);
    expect([w.start, w.end]).toEqual([start, end]);
    // The drawn rows and the spacers make the whole list.
    expect(w.before + (w.end - w.start) * 100 + w.after).toBe(1_000_000);
  });

  it('draws at most a view and its margins of rows, however long the list', () => {
    const w = listWindow(heights, 480_000, 700, 900);
    expect(w.end - w.start).toBeLessThanOrEqual(Math.ceil((700 + 2 * 900) / 100) + 1);
    expect(w.before).toBe(w.start * 100);
  });

  it('takes measured heights where it has them and the estimate elsewhere', () => {
    const measured = new Map([['card:2', 40], ['card:3', 260]]);
    const h = rowTops(keys(4), measured, 100);
    expect(Array.from(h.tops)).toEqual([0, 100, 140, 400, 500]);
    expect(topOf(h, 2)).toBe(140);
    expect(topOf(h, 99)).toBe(500);
    expect(listWindow(h, 150, 100, 0)).toEqual({ start: 2, end: 3, before: 140, after: 100 });
  });

  it('draws nothing of an empty list', () => {
    expect(listWindow(rowTops([], new Map(), 100), 0, 500, 200)).toEqual({ start: 0, end: 0, before: 0, after: 0 });
  });
});

describe('scroll keeping over rows that are not drawn', () => {
  // A list scrolled 0 whose cards are not drawn: only topOf knows them.
  function list() {
    const el = document.createElement('div');
    let top = 0;
    Object.defineProperty(el, 'scrollTop', { get: () => top, set: (v) => (top = v) });
    Object.defineProperty(el, 'scrollHeight', { value: 100_000 });
    Object.defineProperty(el, 'clientHeight', { value: 600 });
    return el;
  }
  const topOfCard = (fileId: number) => (fileId === 7 ? 5_000 : undefined);

  it('scrolls near a card that is not drawn and says the place is not exact yet', () => {
    const el = list();
    expect(scrollCardToTop(el, 7, topOfCard)).toBe(false);
    expect(el.scrollTop).toBe(5_000);
    expect(restoreScroll(el, { anchorFileId: 7, anchorOffsetTop: 30, scrollTop: 12 }, topOfCard)).toBe(false);
    expect(el.scrollTop).toBe(4_970);
  });

  it('falls back to the raw offset for an anchor that is gone', () => {
    const el = list();
    expect(restoreScroll(el, { anchorFileId: 8, anchorOffsetTop: 30, scrollTop: 1_234 }, topOfCard)).toBe(true);
    expect(el.scrollTop).toBe(1_234);
    expect(scrollCardToTop(el, 8, topOfCard)).toBe(false);
    expect(el.scrollTop).toBe(1_234);
  });
});
