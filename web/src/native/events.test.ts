import { afterEach, describe, expect, it, vi } from 'vitest';
import { emitToWindow, listenEvent, redactCredentials } from './events';

afterEach(() => {
  delete window.__KARVO_INTERNALS__;
  vi.restoreAllMocks();
});

describe('events', () => {
  it('outside the shell listens without throwing and stops doing nothing', async () => {
    const stop = await listenEvent('audio-data', () => {});
    expect(() => stop()).not.toThrow();
  });

  it('resolves a listener once the native side holds it, and gives it up on a failure', async () => {
    const order: string[] = [];
    let handlers = 0;
    window.__KARVO_INTERNALS__ = {
      listen: () => {
        handlers += 1;
        order.push('script-listen');
        return () => {
          handlers -= 1;
        };
      },
      invoke: async (command: string, args: unknown) => {
        order.push(command + ' ' + JSON.stringify(args));
        if ((args as { event: string }).event === 'bad') throw 'invalid event name: bad';
        return null;
      },
    };
    await listenEvent('good', () => {});
    expect(order).toEqual(['script-listen', 'plugin:event|listen {"event":"good"}']);
    await expect(listenEvent('bad', () => {})).rejects.toBe('invalid event name: bad');
    expect(handlers).toBe(1);
  });

  it('passes a failed send to a window on to the caller after its console line', async () => {
    window.__KARVO_INTERNALS__ = {
      listen: () => () => {},
      invoke: async () => {
        throw 'window not found: setting-main-page';
      },
    };
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(emitToWindow('setting-main-page', 'x', { a: 1 })).rejects.toBe('window not found: setting-main-page');
    expect(log).toHaveBeenCalledWith('[emitToWindow] 发送事件到窗口: setting-main-page, 事件: x, 数据:', { a: 1 });
    expect(err).toHaveBeenCalledWith('[emitToWindow] 事件发送失败:', 'window not found: setting-main-page');
  });

  it('sends the payload whole but shows credentials redacted at any depth', async () => {
    const sent: unknown[] = [];
    window.__KARVO_INTERNALS__ = { listen: () => () => {}, invoke: async (_c: string, a: unknown) => { sent.push(a); return null; } };
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const payload = { payload: { providerToken: 'p', nested: [{ accessToken: 'a', refreshToken: 'r' }], emailCode: '1', keep: 'k' } };
    await emitToWindow('main-page', 'auth:sign-in', payload);
    expect(sent).toEqual([{ target: 'main-page', event: 'auth:sign-in', payload }]);
    expect(log.mock.calls[0]![1]).toEqual({
      payload: { providerToken: '[redacted]', nested: [{ accessToken: '[redacted]', refreshToken: '[redacted]' }], emailCode: '[redacted]', keep: 'k' },
    });
    expect(log).toHaveBeenLastCalledWith('[emitToWindow] 事件发送成功');
  });

  it('redacts nothing else', () => {
    expect(redactCredentials([1, 'accessToken', { token: 't' }, null])).toEqual([1, 'accessToken', { token: 't' }, null]);
  });
});
