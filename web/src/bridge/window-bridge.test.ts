import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryWindows } from '../native/testing/memory-windows';
import { DomainHandlerRegistry } from './domain-handlers';
import { unwrapEnvelope } from './envelope';
import { RequestTimeoutError, WindowBridge, WindowBridgeResponseError, type ResponseMessage } from './window-bridge';

let hub: MemoryWindows;
let main: WindowBridge;
let setting: WindowBridge;

beforeEach(() => {
  vi.useFakeTimers();
  hub = new MemoryWindows();
  main = new WindowBridge(hub.transport('main-page'));
  setting = new WindowBridge(hub.transport('setting-main-page'));
});
afterEach(() => {
  vi.useRealTimers();
});

const responses = () => hub.sent.filter((s) => s.name.endsWith(':response')).map((s) => s.payload as ResponseMessage);

// Captures how a request settled without letting a rejection go unhandled.
function outcome<T>(p: Promise<T>) {
  const state: { value?: T; error?: unknown; settled: boolean } = { settled: false };
  p.then(
    (value) => Object.assign(state, { value, settled: true }),
    (error) => Object.assign(state, { error, settled: true }),
  );
  return state;
}

describe('window bridge', () => {
  it.each([
    ['file:nope', 10_000],
    ['auth:acquire-google-credential', 300_000],
  ])('a request of %s that nobody answers times out after %i ms', async (event, ms) => {
    const got = outcome(setting.request('main-page', event, { x: 1 }));
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(got.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(got.error).toBeInstanceOf(RequestTimeoutError);
    expect((got.error as Error).message).toBe(`Request timed out: event="${event}", timeout=${ms}ms`);
    expect(hub.listenerCount('setting-main-page', event + ':response')).toBe(0);
  });

  it('sends the request message to the target only', async () => {
    await main.registerHandler('file:echo', (payload) => payload);
    const before = Date.now();
    await expect(setting.request('main-page', 'file:echo', { a: [1] })).resolves.toEqual({ a: [1] });
    const request = hub.sent.find((s) => s.name === 'file:echo')!;
    expect(request.to).toBe('main-page');
    expect(request.payload).toEqual({
      requestId: expect.stringMatching(/^[0-9a-f-]{36}$/),
      event: 'file:echo',
      sourceWindow: 'setting-main-page',
      sentAt: expect.any(Number),
      payload: { a: [1] },
    });
    expect((request.payload as { sentAt: number }).sentAt).toBeGreaterThanOrEqual(before);
    expect(responses()[0]).toMatchObject({ ok: true, data: { a: [1] }, event: 'file:echo', sourceWindow: 'main-page' });
    expect(hub.sent.find((s) => s.name === 'file:echo:response')!.to).toBe('setting-main-page');
  });

  it('sends one answer when a handler replies twice', async () => {
    await main.registerHandler('file:twice', (_p, reply) => {
      reply('first');
      reply('second');
      return 'third';
    });
    await expect(setting.request('main-page', 'file:twice')).resolves.toBe('first');
    await vi.advanceTimersByTimeAsync(0);
    expect(responses()).toHaveLength(1);
  });

  it('answers a synchronous throw with the error name and message', async () => {
    await main.registerHandler('file:throws', () => {
      throw new TypeError('bad input');
    });
    const got = outcome(setting.request('main-page', 'file:throws'));
    await vi.advanceTimersByTimeAsync(0);
    expect(responses()[0]).toMatchObject({ ok: false, error: { name: 'TypeError', message: 'bad input' } });
    expect(got.error).toBeInstanceOf(WindowBridgeResponseError);
    expect((got.error as Error).message).toBe('Request failed: event="file:throws", bad input');
    expect((got.error as WindowBridgeResponseError).bridgeError).toEqual({ name: 'TypeError', message: 'bad input' });
  });

  it.each([
    ['a rejected promise of a text', () => Promise.reject('no disk'), { name: 'WindowBridgeError', message: 'no disk' }],
    ['a thrown object', () => { throw { code: 7 }; }, { name: 'WindowBridgeError', message: '{"code":7}' }],
  ])('answers %s as a bridge error', async (_n, handler, record) => {
    await main.registerHandler('file:fails', handler);
    const got = outcome(setting.request('main-page', 'file:fails'));
    await vi.advanceTimersByTimeAsync(0);
    expect((got.error as WindowBridgeResponseError).bridgeError).toEqual(record);
  });

  it('leaves a handler that returns undefined without an answer until it replies', async () => {
    let later: ((v: unknown) => void) | undefined;
    await main.registerHandler('file:later', (_p, reply) => {
      later = reply;
      return undefined;
    });
    const got = outcome(setting.request('main-page', 'file:later'));
    await vi.advanceTimersByTimeAsync(5_000);
    expect(got.settled).toBe(false);
    later!(42);
    await vi.advanceTimersByTimeAsync(0);
    expect(got.value).toBe(42);
  });

  it('answers two simultaneous requests of one name each with its own answer', async () => {
    await main.registerHandler('file:slow', (payload) => {
      const n = payload as number;
      return new Promise((r) => setTimeout(() => r(n * 10), n === 1 ? 300 : 100));
    });
    const a = outcome(setting.request('main-page', 'file:slow', 1));
    const b = outcome(setting.request('main-page', 'file:slow', 2));
    await vi.advanceTimersByTimeAsync(100);
    expect([a.settled, b.value]).toEqual([false, 20]);
    await vi.advanceTimersByTimeAsync(200);
    expect(a.value).toBe(10);
  });

  it('passes a send failure on at once and releases the request', async () => {
    hub.close('main-page');
    const got = outcome(setting.request('main-page', 'file:any'));
    await vi.advanceTimersByTimeAsync(0);
    expect(got.error).toBe('window not found: main-page');
    expect(hub.listenerCount('setting-main-page', 'file:any:response')).toBe(0);
    await vi.advanceTimersByTimeAsync(10_000); // the timer was released too: nothing settles twice
    expect(got.error).toBe('window not found: main-page');
  });

  it('ignores answers meant for another request', async () => {
    const got = outcome(setting.request('main-page', 'file:x'));
    await vi.advanceTimersByTimeAsync(0);
    await hub.transport('main-page').emitTo('setting-main-page', 'file:x:response', { requestId: 'other', ok: true, data: 1 });
    await vi.advanceTimersByTimeAsync(0);
    expect(got.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(got.error).toBeInstanceOf(RequestTimeoutError);
  });

  it('carries a domain failure as ok: true with the envelope, which the proxy turns into an error', async () => {
    const registry = new DomainHandlerRegistry(main);
    await registry.register('files', 'FILE_CMD_ERROR', { 'file:load': () => Promise.reject(new Error('File not found: 3')) });
    await registry.register('files', 'FILE_CMD_ERROR', { 'file:load': () => 'never registered twice' });
    const envelope = await setting.request('main-page', 'file:load', 3);
    expect(envelope).toEqual({ ok: false, error: { code: 'FILE_CMD_ERROR', message: 'File not found: 3' } });
    expect(responses()).toHaveLength(1);
    expect(responses()[0]!.ok).toBe(true);
    expect(() => unwrapEnvelope(envelope)).toThrow(new Error('File not found: 3'));
    expect(unwrapEnvelope({ ok: true, data: [1] })).toEqual([1]);
  });
});
