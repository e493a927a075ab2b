import { afterEach, describe, expect, it } from 'vitest';
import { invokeCommand, isAutomationRun, isNativeShell, listenRaw, NOT_IN_NATIVE_SHELL } from './client';
import { installFakeShell, type FakeShell } from './testing/fake-shell';

let shell: FakeShell | undefined;
afterEach(() => shell?.remove());

describe('native client', () => {
  it('rejects with the bridge text when the page has no bridge', async () => {
    expect(isNativeShell()).toBe(false);
    await expect(invokeCommand('ping')).rejects.toBe(NOT_IN_NATIVE_SHELL);
    expect(() => listenRaw('x', () => {})).toThrow(NOT_IN_NATIVE_SHELL);
  });

  it('passes command, arguments, reply and error text through unchanged', async () => {
    shell = installFakeShell({
      answer: (command, args) => {
        if (command === 'fails') throw 'Command fails not found';
        return { command, args };
      },
    });
    await expect(invokeCommand('echo', { a: 1 })).resolves.toEqual({ command: 'echo', args: { a: 1 } });
    await expect(invokeCommand('echo')).resolves.toEqual({ command: 'echo', args: {} });
    await expect(invokeCommand('fails')).rejects.toBe('Command fails not found');
  });

  it('knows an automation run only from the mark on the bridge object', () => {
    shell = installFakeShell();
    expect(isAutomationRun()).toBe(false);
    shell = installFakeShell({ automation: true });
    expect(isAutomationRun()).toBe(true);
  });
});
