import { describe, expect, it } from 'vitest';
import { AppUpdateFlow, CHECK_INTERVAL_MS, MANIFEST_PATH, NO_PENDING_UPDATE, type AppUpdateState, type DownloadProgress, type PendingUpdate } from './app-update';

function setUp(options: { updates?: Array<PendingUpdate | null | Error> } = {}) {
  let now = 1_000_000;
  const checks: Array<{ endpoint: string; headers: Record<string, string>; timeoutMs: number }> = [];
  const lines: string[] = [];
  const updates = options.updates ?? [];
  const flow = new AppUpdateFlow({
    async check(input) {
      checks.push(input);
      const next = updates.shift() ?? null;
      if (next instanceof Error) throw next;
      return next;
    },
    baseUrl: () => 'https://svc.test/api',
    acceptLanguage: () => 'zh-CN',
    userAgent: 'TavroDesktop/1.0.58',
    now: () => now,
    log: { info: (l) => lines.push(l), warn: (l) => lines.push(l), error: (l) => lines.push(l) },
  });
  const states: AppUpdateState[] = [];
  flow.addAppUpdateListener((s) => states.push(s));
  return { flow, checks, lines, states, advance: (ms: number) => (now += ms) };
}

function update(events: DownloadProgress[], install: () => Promise<void> = async () => {}, fail?: string): PendingUpdate {
  return {
    version: '1.1.0',
    currentVersion: '1.0.58',
    body: 'notes',
    async download(onEvent, options) {
      expect(options.timeout).toBe(600_000);
      for (const e of events) onEvent(e);
      if (fail) throw new Error(fail);
    },
    install,
  };
}

class Target extends EventTarget {
  visibilityState: DocumentVisibilityState = 'visible';
}

describe('app update flow', () => {
  it('checks the manifest of the base URL, downloads with progress and waits to be installed', async () => {
    const { flow, checks, states } = setUp({
      updates: [update([{ event: 'Started', data: { contentLength: 200 } }, { event: 'Progress', data: { chunkLength: 50 } }, { event: 'Progress', data: { chunkLength: 500 } }, { event: 'Finished' }])],
    });
    await flow.requestCheck('startup', true);
    expect(checks).toEqual([
      { endpoint: 'https://svc.test/api/' + MANIFEST_PATH, headers: { 'Accept-Language': 'zh-CN', 'User-Agent': 'TavroDesktop/1.0.58' }, timeoutMs: 30_000 },
    ]);
    expect(states.map((s) => [s.status, s.progress])).toEqual([
      ['checking', undefined],
      ['downloading', undefined],
      ['downloading', 0],
      ['downloading', 0.25],
      ['downloading', 1],
      ['downloading', 1],
      ['readyToInstall', 1],
    ]);
    expect(flow.getAppUpdateState()).toMatchObject({ version: '1.1.0', currentVersion: '1.0.58', body: 'notes' });
  });

  it('a download without a content length reports no progress until it finishes', async () => {
    const { flow, states } = setUp({ updates: [update([{ event: 'Started', data: { contentLength: null } }, { event: 'Progress', data: { chunkLength: 9 } }, { event: 'Finished' }])] });
    await flow.requestCheck('startup', true);
    expect(states.filter((s) => s.status === 'downloading').map((s) => s.progress)).toEqual([undefined, undefined, undefined, 1]);
  });

  it('no update: idle with version and notes cleared', async () => {
    const { flow } = setUp({ updates: [null] });
    await flow.requestCheck('startup', true);
    expect(flow.getAppUpdateState()).toEqual({ status: 'idle', dismissed: false });
  });

  it('a failed check or download is kept as "failed", not thrown', async () => {
    const { flow, lines } = setUp({ updates: [update([], undefined, 'signature verification failed')] });
    await flow.requestCheck('startup', true);
    expect(flow.getAppUpdateState()).toMatchObject({ status: 'failed', error: 'signature verification failed' });
    expect(lines).toContain('[app-update] background update failed message=signature verification failed');
  });

  it('focus checks wait 24 hours after the start of the last check; dismissing re-opens checks', async () => {
    const { flow, checks, advance } = setUp({ updates: [null, update([{ event: 'Finished' }]), null] });
    const win = new Target();
    const doc = new Target();
    const stop = flow.startAppUpdateChecks(win as unknown as Window, doc as unknown as Document);
    await Promise.resolve();
    for (let i = 0; i < 3; i++) {
      advance(20_000);
      win.dispatchEvent(new Event('focus'));
    }
    await new Promise((r) => setTimeout(r, 0));
    expect(checks).toHaveLength(1);
    advance(CHECK_INTERVAL_MS);
    doc.dispatchEvent(new Event('visibilitychange'));
    await new Promise((r) => setTimeout(r, 0));
    expect(checks).toHaveLength(2);
    expect(flow.getAppUpdateState().status).toBe('readyToInstall');
    advance(CHECK_INTERVAL_MS);
    win.dispatchEvent(new Event('focus'));
    expect(checks).toHaveLength(2);
    flow.dismissAppUpdate();
    win.dispatchEvent(new Event('focus'));
    await new Promise((r) => setTimeout(r, 0));
    expect(checks).toHaveLength(3);
    stop();
  });

  it('dismissing while downloading changes nothing', async () => {
    let release!: () => void;
    const slow: PendingUpdate = { ...update([]), download: () => new Promise<void>((r) => (release = r)) };
    const { flow } = setUp({ updates: [slow] });
    const done = flow.requestCheck('startup', true);
    await new Promise((r) => setTimeout(r, 0));
    flow.dismissAppUpdate();
    expect(flow.getAppUpdateState()).toMatchObject({ status: 'downloading', dismissed: false });
    release();
    await done;
  });

  it('install: without a pending update it throws; a failure leaves it ready', async () => {
    const { flow } = setUp({ updates: [update([{ event: 'Finished' }], async () => Promise.reject(new Error('installer failed')))] });
    await expect(flow.installAppUpdate()).rejects.toThrow(NO_PENDING_UPDATE);
    await flow.requestCheck('startup', true);
    await expect(flow.installAppUpdate()).rejects.toThrow('installer failed');
    expect(flow.getAppUpdateState()).toMatchObject({ status: 'readyToInstall', error: 'installer failed' });
  });
});
