import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../testing/fake-shell';
import { nativeFetch } from './http';

let shell: FakeShell | undefined;
afterEach(() => shell?.remove());

// The shell's side as its contract gives it: a rid from fetch, the head
// from fetch_send, then body pieces until one says done.
function fakeHttp(pieces: string[], sendError?: string) {
  shell = installFakeShell({
    answer: (command) => {
      switch (command) {
        case 'plugin:http|fetch':
          return 7;
        case 'plugin:http|fetch_send':
          if (sendError) throw sendError;
          return { status: 201, statusText: 'Created', headers: [['x-a', '1']], url: 'https://e.test/final', rid: 7 };
        case 'plugin:http|fetch_read_body': {
          const next = pieces.shift();
          return next === undefined ? { data: '', done: true } : { data: btoa(next), done: false };
        }
        case 'plugin:http|fetch_cancel':
          return null;
      }
      throw `Command ${command} not found`;
    },
  });
  return shell.calls;
}

describe('nativeFetch', () => {
  it('sends the request once and joins the body pieces', async () => {
    const calls = fakeHttp(['he', 'llo']);
    const r = await nativeFetch('https://e.test/x', { method: 'POST', headers: { a: 'b' }, body: 'hi' });
    expect(r.status).toBe(201);
    expect(r.url).toBe('https://e.test/final');
    expect(new TextDecoder().decode(r.body)).toBe('hello');
    expect(calls[0]).toEqual({
      command: 'plugin:http|fetch',
      args: { clientConfig: { method: 'POST', url: 'https://e.test/x', headers: [['a', 'b']], data: btoa('hi') } },
    });
    expect(calls.filter((c) => c.command === 'plugin:http|fetch_send')).toHaveLength(1);
  });

  it('passes a transport failure on and releases the request', async () => {
    const calls = fakeHttp([], 'Could not resolve host: nowhere');
    await expect(nativeFetch('https://nowhere/')).rejects.toBe('Could not resolve host: nowhere');
    expect(calls.at(-1)).toEqual({ command: 'plugin:http|fetch_cancel', args: { rid: 7 } });
  });

  it('an abort while the head is awaited cancels the native request and rejects', async () => {
    let release: (() => void) | undefined;
    shell = installFakeShell({
      answer: (command) => {
        if (command === 'plugin:http|fetch') return 9;
        if (command === 'plugin:http|fetch_send') return new Promise((r) => (release = () => r(null)));
        return null;
      },
    });
    const controller = new AbortController();
    const pending = nativeFetch('https://e.test/held', { signal: controller.signal });
    await vi.waitFor(() => expect(release).toBeDefined());
    controller.abort(new Error('held too long'));
    await expect(pending).rejects.toThrow('held too long');
    expect(shell.argsOf('plugin:http|fetch_cancel')).toEqual([{ rid: 9 }]);
    release?.();
  });
});
