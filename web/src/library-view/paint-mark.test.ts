import { describe, expect, it } from 'vitest';
import { LIBRARY_PAINTED_MARK, markLibraryPainted } from './paint-mark';

// A timeline and a frame clock of the test's own: frames run when the test says.
function page() {
  const marks: string[] = [];
  let waiting: Array<() => void> = [];
  const clock = {
    mark: (name: string) => marks.push(name),
    getEntriesByName: (name: string) => marks.filter((m) => m === name),
  };
  const nextFrame = (fn: () => void) => waiting.push(fn);
  const frame = () => {
    const run = waiting;
    waiting = [];
    run.forEach((fn) => fn());
  };
  return { marks, mark: () => markLibraryPainted(clock, nextFrame), frame };
}

describe('the library-painted mark', () => {
  it('is set in the second frame after the call, not before', () => {
    const p = page();
    p.mark();
    expect(p.marks).toEqual([]);
    p.frame();
    expect(p.marks).toEqual([]);
    p.frame();
    expect(p.marks).toEqual([LIBRARY_PAINTED_MARK]);
  });

  it('is set once however often it is asked for, before and after it is set', () => {
    const p = page();
    p.mark();
    p.frame();
    p.mark();
    p.frame();
    p.frame();
    p.mark();
    p.frame();
    p.frame();
    expect(p.marks).toEqual([LIBRARY_PAINTED_MARK]);
  });
});
