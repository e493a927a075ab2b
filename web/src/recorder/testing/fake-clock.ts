// A timeline clock the test moves by hand.
import type { TimelineClock } from '../timeline/recording-timeline';

export interface FakeClock extends TimelineClock {
  advance(ms: number): void;
}

export function fakeClock(startEpochMs = 1_700_000_000_000): FakeClock {
  let mono = 0;
  return {
    monotonicMs: () => mono,
    epochMs: () => startEpochMs + mono,
    advance: (ms) => void (mono += ms),
  };
}
