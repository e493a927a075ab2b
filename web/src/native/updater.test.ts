import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from './testing/fake-shell';
import { check, Update, type DownloadEvent } from './updater';

let shell: FakeShell | undefined;
afterEach(() => shell?.remove());

// A native side that records each call's arguments as the bridge would send
// them and answers from `reply`.
function fakeNative(reply: (command: string, args: Record<string, unknown>) => unknown) {
  shell = installFakeShell({ answer: reply });
  return shell;
}

const metadata = { rid: 7, currentVersion: '1.0.58', version: '9.1.0', date: null, body: null, rawJson: {} };

describe('the page-side updater', () => {
  it('downloads with a channel id, the rid and header pairs, and hands the channel messages over in order', async () => {
    const seen: DownloadEvent[] = [];
    const native = fakeNative((command, args) => {
      if (command === 'plugin:updater|download') {
        const send = native.channels.get(args.onEvent as number)!;
        send({ event: 'Started', data: { contentLength: 3 } });
        send({ event: 'Progress', data: { chunkLength: 3 } });
        send({ event: 'Finished' });
        return 42;
      }
      return null;
    });
    const update = new Update(metadata);
    await update.download((e) => seen.push(e), { headers: { 'X-A': '1' }, timeout: 600000 });
    expect(native.calls[0]).toEqual({
      command: 'plugin:updater|download',
      args: { onEvent: 1, rid: 7, headers: [['X-A', '1']], timeout: 600000 },
    });
    expect(seen.map((e) => e.event)).toEqual(['Started', 'Progress', 'Finished']);
    expect(native.channels.size).toBe(0);
    await update.install();
    expect(native.calls[1]).toEqual({ command: 'plugin:updater|install', args: { updateRid: 7, bytesRid: 42 } });
  });

  it('sends no headers key when none are given and closes the bytes before the update', async () => {
    const native = fakeNative((command) => (command === 'plugin:updater|download' ? 42 : null));
    const update = new Update(metadata);
    await update.download();
    expect(native.calls[0]?.args).toEqual({ onEvent: 1, rid: 7 });
    await update.close();
    expect(native.calls.slice(1)).toEqual([
      { command: 'plugin:resources|close', args: { rid: 42 } },
      { command: 'plugin:resources|close', args: { rid: 7 } },
    ]);
  });

  it('refuses install before a download', async () => {
    fakeNative(() => null);
    await expect(new Update(metadata).install()).rejects.toThrow('Update.install called before Update.download');
  });

  it('checks with the options and builds an update from the metadata, or gives null', async () => {
    const native = fakeNative(() => metadata);
    const found = await check({ headers: [['Accept-Language', 'ja']], allowDowngrades: true });
    expect(native.calls[0]).toEqual({
      command: 'plugin:updater|check',
      args: { headers: [['Accept-Language', 'ja']], allowDowngrades: true },
    });
    expect(found?.version).toBe('9.1.0');
    fakeNative(() => null);
    expect(await check()).toBeNull();
  });

  it('passes the error text of a failed download through and drops its channel', async () => {
    const native = fakeNative(() => {
      throw 'The signature verification failed';
    });
    await expect(new Update(metadata).download()).rejects.toBe('The signature verification failed');
    expect(native.channels.size).toBe(0);
  });
});
