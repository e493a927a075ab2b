// Reordering a list by dragging a row: where the dragged row goes while the
// pointer moves, and sending the new orders one at a time.
//
// Guaranteed: a drag that ends in the order it started with sends nothing;
// while a send runs, only the newest order that followed waits, and it is
// sent once the running one has ended.
// Thread rule: a page has one thread.

/** The index of the first row whose vertical middle lies below the
 *  pointer; the last index when there is none. */
export function dropIndex(rowMiddles: readonly number[], pointerY: number): number {
  const at = rowMiddles.findIndex((middle) => middle > pointerY);
  return at < 0 ? Math.max(0, rowMiddles.length - 1) : at;
}

/** The order with the item at `from` moved to `to`. */
export function movedOrder<T>(order: readonly T[], from: number, to: number): T[] {
  const out = [...order];
  const [item] = out.splice(from, 1);
  if (item === undefined) return out;
  out.splice(Math.max(0, Math.min(to, out.length)), 0, item);
  return out;
}

const sameOrder = <T>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((v, i) => v === b[i]);

export interface ReorderHooks<T, R> {
  send(order: T[]): Promise<R>;
  sent(result: R): void;
  // The order was refused: the list goes back to the stored order.
  failed(error: unknown): void;
}

export class ListReorder<T, R = unknown> {
  private start: T[] | undefined;
  private order: T[] = [];
  private item: T | undefined;
  private running = false;
  private waiting: T[] | undefined;

  constructor(private readonly hooks: ReorderHooks<T, R>) {}

  /** A press on the handle of `item` in `order`. */
  begin(order: readonly T[], item: T): void {
    this.start = [...order];
    this.order = [...order];
    this.item = item;
  }

  get dragging(): T | undefined {
    return this.start ? this.item : undefined;
  }

  /** The pointer moved: the order with the dragged item at its new place. */
  move(rowMiddles: readonly number[], pointerY: number): T[] {
    if (!this.start || this.item === undefined) return this.order;
    const from = this.order.indexOf(this.item);
    const next = movedOrder(this.order, from, dropIndex(rowMiddles, pointerY));
    this.order = next;
    return next;
  }

  /** The button was released: a changed order is sent. */
  end(): void {
    const start = this.start;
    this.start = undefined;
    this.item = undefined;
    if (!start || sameOrder(start, this.order)) return;
    this.submit([...this.order]);
  }

  private submit(order: T[]): void {
    if (this.running) {
      this.waiting = order;
      return;
    }
    this.running = true;
    this.hooks.send(order).then(
      (result) => this.finish(() => this.hooks.sent(result)),
      (error) => this.finish(() => this.hooks.failed(error)),
    );
  }

  private finish(report: () => void): void {
    this.running = false;
    try {
      report();
    } finally {
      const next = this.waiting;
      this.waiting = undefined;
      if (next) this.submit(next);
    }
  }
}
