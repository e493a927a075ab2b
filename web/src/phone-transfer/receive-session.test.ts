import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FileCommandPort } from '../files';
import type { DesktopReceiveMobileFileStatus, MobileFileReceivedEvent } from '../native';
import { ReceiveSession, type ReceiverNative } from './receive-session';

const status = (serviceStatus: string, extra: Partial<DesktopReceiveMobileFileStatus> = {}) => ({ serviceStatus, connectedDeviceCount: 0, receiving: false, updatedAt: 1, ...extra });

function fakeReceiver() {
  const calls: string[] = [];
  const received = new Set<(f: MobileFileReceivedEvent) => void>();
  let release: (() => void) | undefined;
  const native: ReceiverNative = {
    start: async () => (calls.push('start'), status('started')),
    stop: async () => {
      calls.push('stop');
      await new Promise<void>((r) => (release = r));
      return status('stopped');
    },
    restart: async () => (calls.push('restart'), status('started')),
    status: async () => (calls.push('status'), status('started', { connectedDeviceCount: 1 })),
    listenStatus: async () => () => {},
    listenReceived: async (h) => (received.add(h), () => received.delete(h)),
  };
  return { native, calls, send: (f: MobileFileReceivedEvent) => received.forEach((h) => h(f)), listeners: () => received.size, releaseStop: () => release?.() };
}

const settle = () => new Promise((r) => setTimeout(r, 0));
afterEach(() => vi.useRealTimers());

describe('the receiver behind the "Receive File" dialog', () => {
  it('sends the stop command after a quick open and close, and shows nothing afterwards', async () => {
    const fake = fakeReceiver();
    const session = new ReceiveSession({ fileCommandPort: () => undefined, native: fake.native });
    session.openDialog({ fileCreated: () => {}, fileFailed: () => {} });
    const closing = session.closeDialog();
    fake.releaseStop();
    await closing;
    await settle();
    expect(fake.calls).toContain('stop');
    expect(session.getSnapshot().status.serviceStatus).toBe('starting');
    expect(fake.listeners()).toBe(0);
  });

  it('records each received file and keeps taking files until the stop answered', async () => {
    const fake = fakeReceiver();
    const created: string[] = [];
    const port = {
      createMobileTransferredFile: async (f: MobileFileReceivedEvent) => {
        if (!f.fileName.trim()) throw new Error('Invalid mobile transferred file');
        created.push(f.fileName);
        return created.length;
      },
    } as unknown as FileCommandPort;
    const toasts: string[] = [];
    const session = new ReceiveSession({ fileCommandPort: () => port, native: fake.native });
    session.openDialog({ fileCreated: () => toasts.push('created'), fileFailed: () => toasts.push('failed') });
    await settle();
    const file = (fileName: string) => ({ url: 'asset://localhost/x', duration: 3, fileName, size: 10 });
    fake.send(file('a.m4a'));
    fake.send(file('b.m4a'));
    fake.send(file('  '));
    await settle();
    expect(toasts).toEqual(['created', 'created', 'failed']);
    const closing = session.closeDialog();
    fake.send(file('during-stop.m4a'));
    await settle();
    fake.releaseStop();
    await closing;
    expect(created).toEqual(['a.m4a', 'b.m4a', 'during-stop.m4a']);
    expect(fake.listeners()).toBe(0);
  });

  it('polls the status every 1500 ms while open', async () => {
    vi.useFakeTimers();
    const fake = fakeReceiver();
    const session = new ReceiveSession({ fileCommandPort: () => undefined, native: fake.native });
    session.openDialog({ fileCreated: () => {}, fileFailed: () => {} });
    await vi.advanceTimersByTimeAsync(3000);
    expect(fake.calls.filter((c) => c === 'status')).toHaveLength(3);
    expect(session.getSnapshot().status).toMatchObject({ serviceStatus: 'started', connectedDeviceCount: 1 });
  });
});
