import { describe, expect, it } from 'vitest';
import { AcceptOnce } from './accept-once';

describe('acceptOnce', () => {
  it.each([
    ['a new id on a new aggregate', [['a', 'file:1', 5]], [true]],
    ['a seen id again', [['a', 'file:1', 5], ['a', 'file:1', 6]], [true, false]],
    ['a lower version of the same aggregate', [['a', 'file:1', 5], ['b', 'file:1', 4]], [true, false]],
    ['an equal version', [['a', 'file:1', 5], ['b', 'file:1', 5]], [true, true]],
    ['a higher version', [['a', 'file:1', 5], ['b', 'file:1', 9], ['c', 'file:1', 6]], [true, true, false]],
    ['a lower version of another aggregate', [['a', 'file:1', 5], ['b', 'file:2', 1]], [true, true]],
    ['a refused event leaves no trace', [['a', 'file:1', 5], ['b', 'file:1', 4], ['b', 'file:1', 5]], [true, false, true]],
  ] as const)('%s', (_name, events, expected) => {
    const gate = new AcceptOnce();
    expect(events.map(([eventId, aggregateId, version]) => gate.acceptOnce({ eventId, aggregateId, version }))).toEqual(expected);
  });
});
