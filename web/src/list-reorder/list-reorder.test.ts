import { describe, expect, it } from 'vitest';
import { dropIndex, ListReorder, movedOrder } from './list-reorder';

describe('where a dragged row goes', () => {
  const middles = [20, 60, 100, 140];
  it.each([
    ['above the first middle', 5, 0],
    ['between the first and the second', 40, 1],
    ['on a middle itself (not below it)', 60, 2],
    ['below every middle', 500, 3],
  ])('%s: index %#', (_name, y, index) => expect(dropIndex(middles, y)).toBe(index));

  it('moves an item and keeps the rest in order', () => {
    expect(movedOrder([1, 2, 3, 4], 0, 2)).toEqual([2, 3, 1, 4]);
    expect(movedOrder([1, 2, 3, 4], 3, 0)).toEqual([4, 1, 2, 3]);
  });
});

function harness() {
  const sent: number[][] = [];
  const outcomes: string[] = [];
  const pending: Array<(ok: boolean) => void> = [];
  const reorder = new ListReorder<number, string>({
    send: (order) => {
      sent.push(order);
      return new Promise((resolve, reject) => pending.push((ok) => (ok ? resolve('default ' + order[0]) : reject(new Error('refused')))));
    },
    sent: (r) => outcomes.push(r),
    failed: (e) => outcomes.push('failed: ' + (e as Error).message),
  });
  const drag = (order: number[], item: number, y: number) => {
    reorder.begin(order, item);
    const next = reorder.move([20, 60, 100, 140], y);
    reorder.end();
    return next;
  };
  return { reorder, sent, outcomes, pending, drag };
}

describe('sending the orders of drags', () => {
  it('a drag that ends where it started sends nothing', () => {
    const h = harness();
    h.reorder.begin([1, 2, 3, 4], 2);
    h.reorder.move([20, 60, 100, 140], 90);
    h.reorder.move([20, 60, 100, 140], 45);
    h.reorder.end();
    expect(h.sent).toEqual([]);
  });

  it('three drags while the first request runs send two requests: the first and the last order', async () => {
    const h = harness();
    const first = h.drag([1, 2, 3, 4], 1, 500);
    const second = h.drag(first, 2, 500);
    const third = h.drag(second, 3, 0);
    expect(h.sent).toEqual([first]);
    h.pending.shift()!(true);
    await Promise.resolve();
    await Promise.resolve();
    expect(h.sent).toEqual([first, third]);
    h.pending.shift()!(true);
    await new Promise((r) => setTimeout(r));
    expect(h.outcomes).toEqual(['default 2', 'default ' + third[0]]);
    expect(h.sent).toHaveLength(2);
  });

  it('a refused order is reported and the next waiting order still goes', async () => {
    const h = harness();
    const first = h.drag([1, 2, 3, 4], 1, 500);
    const second = h.drag(first, 4, 0);
    h.pending.shift()!(false);
    await new Promise((r) => setTimeout(r));
    expect(h.outcomes).toEqual(['failed: refused']);
    expect(h.sent).toEqual([first, second]);
  });
});
