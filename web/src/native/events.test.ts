import { afterEach, describe, expect, it, vi } from 'vitest';
import { emitToWindow, listenEvent, redactCredentials } from './events';
import { installFakeShell, type FakeShell } from './testing/fake-shell';

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.remove();
  shell = undefined;
  vi.restoreAllMocks();
});

describe('events', () => {
  it('outside the shell listens without throwing and stops doing nothing', async () => {
    const stop = await listenEvent('audio-data', () => {});
    expect(() => stop()).not.toThrow();
  });

  it('resolves a listener once the native side holds it, and gives it up on a failure', async () => {
    // How many page handlers each native listen request found already in place.
    const heldAtRequest: Array<[string, number]> = [];
    shell = installFakeShell({
      answer: (command, args) => {
        heldAtRequest.push([command + ' ' + JSON.stringify(args), shell!.listenerCount(String(args.event))]);
        if (args.event === 'bad') throw 'invalid event name: bad';
        return null;
      },
    });
    await listenEvent('good', () => {});
    expect(heldAtRequest).toEqual([['plugin:event|listen {"event":"good"}', 1]]);
    await expect(listenEvent('bad', () => {})).rejects.toBe('invalid event name: bad');
    expect([shell.listenerCount('good'), shell.listenerCount('bad')]).toEqual([1, 0]);
  });

  it('passes a failed send to a window on to the caller after its console line', async () => {
    shell = installFakeShell({
      answer: () => {
        throw 'window not found: setting-main-page';
      },
    });
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(emitToWindow('setting-main-page', 'x', { a: 1 })).rejects.toBe('window not found: setting-main-page');
    expect(log).toHaveBeenCalledWith('[emitToWindow] 发送事件到窗口: setting-main-page, 事件: x, 数据:', { a: 1 });
    expect(err).toHaveBeenCalledWith('[emitToWindow] 事件发送失败:', 'window not found: setting-main-page');
  });

  it('sends the payload whole but shows credentials redacted at any depth', async () => {
    shell = installFakeShell();
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const payload = { payload: { providerToken: 'p', nested: [{ accessToken: 'a', refreshToken: 'r' }], emailCode: '1', keep: 'k' } };
    await emitToWindow('main-page', 'auth:sign-in', payload);
    expect(shell.calls.map((c) => c.args)).toEqual([{ target: 'main-page', event: 'auth:sign-in', payload }]);
    expect(log.mock.calls[0]![1]).toEqual({
      payload: { providerToken: '[redacted]', nested: [{ accessToken: '[redacted]', refreshToken: '[redacted]' }], emailCode: '[redacted]', keep: 'k' },
    });
    expect(log).toHaveBeenLastCalledWith('[emitToWindow] 事件发送成功');
  });

  it('redacts nothing else', () => {
    expect(redactCredentials([1, 'accessToken', { token: 't' }, null])).toEqual([1, 'accessToken', { token: 't' }, null]);
  });
});
