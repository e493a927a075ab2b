// Reporting's start-up steps between two windows over the fake native side:
// the crash envelopes other windows hand to main-page, the one window that
// makes HTTP requests, and the analytics client's diagnostic.
import * as Sentry from '@sentry/react';
import { afterEach, describe, expect, it } from 'vitest';
import { builtInServiceConfig, type ServiceConfig } from '../config';
import { installFakeShell, type FakeShell } from '../native/testing/fake-shell';
import { MemoryWindows } from '../native/testing/memory-windows';
import type { StartupContext } from '../wiring';
import { testStartupContext } from '../wiring/testing/startup-context';
import { envelopeSender, reportingFeature, SEND_ENVELOPE } from './reporting-feature';

const DSN = 'https://publickey@crash.test/42';
const ENDPOINT = 'https://crash.test/api/42/envelope/';
const REFUSED = 'crash envelope refused: not the crash-report endpoint';

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.remove();
  localStorage.clear();
});

// The shell's HTTP service answering every request 200 with an empty body.
function nativeSide(): FakeShell {
  shell = installFakeShell({
    label: 'main-page',
    answer: (command) => {
      if (command === 'plugin:http|fetch') return 5;
      if (command === 'plugin:http|fetch_send') return { status: 200, statusText: 'OK', headers: [], url: ENDPOINT, rid: 5 };
      if (command === 'plugin:http|fetch_read_body') return { data: '', done: true };
      return null;
    },
  });
  return shell;
}

const configWith = (overrides: Partial<ServiceConfig>): ServiceConfig => ({ ...builtInServiceConfig(), ...overrides });

// main-page with its envelope handler, and the settings window beside it.
async function windows(dsn = DSN): Promise<{ main: StartupContext; setting: StartupContext; handedOver: () => number }> {
  const hub = new MemoryWindows();
  const main = testStartupContext({ label: 'main-page', hub });
  const setting = testStartupContext({ label: 'setting-main-page', hub });
  main.serviceConfig = configWith({ crashReportDsn: dsn });
  setting.serviceConfig = configWith({ crashReportDsn: dsn });
  await reportingFeature.steps?.handlers?.(main);
  // The pages share one fake shell: the hand-over shows in the requests between the windows.
  const handedOver = () => hub.sent.filter((m) => m.from === 'setting-main-page' && m.to === 'main-page' && m.name === SEND_ENVELOPE).length;
  return { main, setting, handedOver };
}

const fetchedUrls = (native: FakeShell) => native.argsOf('plugin:http|fetch').map((a) => (a.clientConfig as { url: string }).url);
const fetchedBodies = (native: FakeShell) =>
  native.argsOf('plugin:http|fetch').map((a) => atob((a.clientConfig as { data: string }).data));

describe('crash envelopes', () => {
  it("the settings window's crash client hands its envelope to main-page, which posts it to the endpoint", async () => {
    const native = nativeSide();
    const { setting, handedOver } = await windows();
    await reportingFeature.steps?.ports?.(setting);
    Sentry.captureException(new Error('settings page failed'));
    await Sentry.flush(10_000);
    expect(handedOver()).toBe(1);
    expect(fetchedUrls(native)).toHaveLength(1);
    expect(fetchedUrls(native)[0]).toMatch(/^https:\/\/crash\.test\/api\/42\/envelope\/\?sentry_version=7&sentry_key=publickey&/);
    expect(native.argsOf('plugin:http|fetch')[0]?.clientConfig).toMatchObject({ method: 'POST' });
    expect(fetchedBodies(native)[0]).toContain('settings page failed');
    expect(fetchedBodies(native)[0]).toContain('"windowRole":"setting"');
  });

  it('main-page sends its own envelopes over the HTTP service, text or bytes', async () => {
    const native = nativeSide();
    const { main, handedOver } = await windows();
    const send = envelopeSender(main);
    expect(await send(ENDPOINT, 'envelope one')).toBe(200);
    expect(await send(ENDPOINT, new TextEncoder().encode('envelope two'))).toBe(200);
    expect(handedOver()).toBe(0);
    expect(fetchedUrls(native)).toEqual([ENDPOINT, ENDPOINT]);
    expect(fetchedBodies(native)).toEqual(['envelope one', 'envelope two']);
  });

  it('another window forwards bytes as text and answers the status main-page got', async () => {
    const native = nativeSide();
    const { setting, handedOver } = await windows();
    expect(await envelopeSender(setting)(ENDPOINT, new TextEncoder().encode('bytes from the settings window'))).toBe(200);
    expect(handedOver()).toBe(1);
    expect(fetchedBodies(native)).toEqual(['bytes from the settings window']);
  });

  const refusals = [
    ['an address of another origin', DSN, { url: 'https://elsewhere.test/api/42/envelope/', body: 'e' }],
    ['the same host under plain http', DSN, { url: 'http://crash.test/api/42/envelope/', body: 'e' }],
    ['an address that does not parse', DSN, { url: 'not a url', body: 'e' }],
    ['a body that is not text', DSN, { url: ENDPOINT, body: 7 }],
    ['no endpoint configured', '', { url: ENDPOINT, body: 'e' }],
  ] as const;
  it.each(refusals)('main-page refuses %s and makes no request', async (_n, dsn, payload) => {
    const native = nativeSide();
    const { setting } = await windows(dsn);
    await expect(setting.bridge.request('main-page', SEND_ENVELOPE, payload)).rejects.toThrow(REFUSED);
    expect(native.argsOf('plugin:http|fetch')).toEqual([]);
  });
});

describe('the analytics client', () => {
  const configured = { apiKey: 'k', projectId: 'p', appId: 'a', measurementId: 'm' };
  const unconfigured = { apiKey: 'k', projectId: 'p', appId: 'a', measurementId: '' };
  it.each([
    ['unconfigured (one key empty)', true, unconfigured],
    ['configured', false, configured],
  ] as const)('%s: the skip diagnostic logged: %s', async (_n, logged, analytics) => {
    const native = nativeSide();
    const main = testStartupContext({ label: 'main-page' });
    main.serviceConfig = configWith({ crashReportDsn: '', analytics });
    await reportingFeature.steps?.ports?.(main);
    expect(native.logLines().includes('[analytics] client skipped: analytics is not configured')).toBe(logged);
    expect(main.ports.analytics).toBeDefined();
  });
});
