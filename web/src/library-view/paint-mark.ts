// The moment a window first shows its library: the frame that holds the
// hydrated list (its cards or its empty state) has been handed on, which is
// when the next frame begins. Kept as a user timing mark, once per page, so
// that a start-up can be timed from outside the page to what a user sees
// (bench/app reads it in the program and in a bare web view alike).
//
// Guaranteed: at most one mark of LIBRARY_PAINTED_MARK per page, set in the
// second animation frame after the first call; the page's own timeline is
// what says whether it is set.
// Not guaranteed: a mark while the window is hidden (frames wait for it to show).
export const LIBRARY_PAINTED_MARK = 'tavro:library-painted';

export interface PaintClock {
  mark(name: string): unknown;
  getEntriesByName(name: string): readonly unknown[];
}

/** Marks the library painted after two frames, the first time it is called in the page. */
export function markLibraryPainted(
  clock: PaintClock = performance,
  nextFrame: (fn: () => void) => unknown = (fn) => requestAnimationFrame(() => fn()),
): void {
  const unmarked = () => clock.getEntriesByName(LIBRARY_PAINTED_MARK).length === 0;
  if (!unmarked()) return;
  nextFrame(() => nextFrame(() => void (unmarked() && clock.mark(LIBRARY_PAINTED_MARK))));
}
