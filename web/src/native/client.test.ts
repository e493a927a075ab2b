import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, isNativeAvailable, listen, type KarvoInternals } from './client';

afterEach(() => {
  delete window.__KARVO_INTERNALS__;
});

describe('native client', () => {
  it('rejects with a clear error when the page has no bridge', async () => {
    expect(isNativeAvailable()).toBe(false);
    expect(() => invoke('ping')).toThrow('native bridge is not available in this page');
  });

  it('passes command, arguments, reply and error text through unchanged', async () => {
    const fake: KarvoInternals = {
      invoke: vi.fn(async (command: string, args: unknown) => {
        if (command === 'fails') throw 'Command fails not found';
        return { command, args };
      }),
      listen: vi.fn(() => () => {}),
    };
    window.__KARVO_INTERNALS__ = fake;
    await expect(invoke('echo', { a: 1 })).resolves.toEqual({ command: 'echo', args: { a: 1 } });
    await expect(invoke('echo')).resolves.toEqual({ command: 'echo', args: {} });
    await expect(invoke('fails')).rejects.toBe('Command fails not found');
  });

  it('delivers event payloads until unlistened', () => {
    const handlers = new Set<(p: unknown) => void>();
    window.__KARVO_INTERNALS__ = {
      invoke: async () => null,
      listen: (_event, handler) => {
        handlers.add(handler);
        return () => handlers.delete(handler);
      },
    };
    const seen: unknown[] = [];
    const stop = listen<{ n: number }>('tick', (p) => seen.push(p.n));
    handlers.forEach((h) => h({ n: 1 }));
    stop();
    handlers.forEach((h) => h({ n: 2 }));
    expect(seen).toEqual([1]);
  });
});
