import { afterEach, describe, expect, it, vi } from 'vitest';
import { invokeCommand, isAutomationRun, isNativeShell, listenRaw, NOT_IN_NATIVE_SHELL, type KarvoInternals } from './client';

afterEach(() => {
  delete window.__KARVO_INTERNALS__;
});

describe('native client', () => {
  it('rejects with the bridge text when the page has no bridge', async () => {
    expect(isNativeShell()).toBe(false);
    await expect(invokeCommand('ping')).rejects.toBe(NOT_IN_NATIVE_SHELL);
    expect(() => listenRaw('x', () => {})).toThrow(NOT_IN_NATIVE_SHELL);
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
    await expect(invokeCommand('echo', { a: 1 })).resolves.toEqual({ command: 'echo', args: { a: 1 } });
    await expect(invokeCommand('echo')).resolves.toEqual({ command: 'echo', args: {} });
    await expect(invokeCommand('fails')).rejects.toBe('Command fails not found');
  });

  it('knows an automation run only from the mark on the bridge object', () => {
    window.__KARVO_INTERNALS__ = { invoke: async () => null, listen: () => () => {} };
    expect(isAutomationRun()).toBe(false);
    window.__KARVO_INTERNALS__ = { invoke: async () => null, listen: () => () => {}, automation: true };
    expect(isAutomationRun()).toBe(true);
  });
});
