// Which rows of a long list are drawn: the rows whose boxes meet the view,
// with a margin above and below; the rows outside stand as two spacers of
// their added heights. A row's height is its measured one, else an
// estimate, so the list is as tall as drawn rows would make it.
//
// Guaranteed: the drawn rows and the spacers add up to the list's height;
// a row that meets the view (margin included) is drawn; an empty list or a
// view of no height draws nothing (the first rows, for a view not laid out
// yet: up to the margin's worth).
// Thread rule: a page has one thread.

export interface RowHeights {
  // Offsets of the rows' tops, one more than the rows: the last is the
  // list's height.
  readonly tops: Float64Array;
}

/** The tops of rows of the given heights (a missing one: the estimate). */
export function rowTops(keys: readonly string[], measured: ReadonlyMap<string, number>, estimate: number): RowHeights {
  const tops = new Float64Array(keys.length + 1);
  for (let i = 0; i < keys.length; i++) tops[i + 1] = tops[i]! + (measured.get(keys[i]!) ?? estimate);
  return { tops };
}

export interface ListWindow {
  // Rows start..end-1 are drawn.
  start: number;
  end: number;
  // The heights the spacers stand for, above and below the drawn rows.
  before: number;
  after: number;
}

// The first row whose bottom lies below `y`.
function rowAt(tops: Float64Array, y: number): number {
  let lo = 0;
  let hi = tops.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid + 1]! <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The rows to draw for a view of `viewHeight` scrolled to `scrollTop`,
 *  `margin` pixels more above and below. */
export function listWindow(heights: RowHeights, scrollTop: number, viewHeight: number, margin: number): ListWindow {
  const { tops } = heights;
  const count = tops.length - 1;
  const total = tops[count]!;
  if (count === 0) return { start: 0, end: 0, before: 0, after: 0 };
  const from = Math.max(0, scrollTop - margin);
  const to = Math.max(from, scrollTop + Math.max(0, viewHeight) + margin);
  const start = Math.min(rowAt(tops, from), count);
  let end = start;
  while (end < count && tops[end]! < to) end++;
  return { start, end, before: tops[start]!, after: total - tops[end]! };
}

/** The top of a row; the list's height for an index past the end. */
export const topOf = (heights: RowHeights, index: number) => heights.tops[Math.max(0, Math.min(index, heights.tops.length - 1))]!;
