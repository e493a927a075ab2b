import * as Sentry from '@sentry/react';
import { describe, expect, it } from 'vitest';
import { AnalyticsGate, authTypeOf, failReasonOf } from './analytics';
import { crashEnvironmentOf, crashReleaseOf, mayLeave, startPageCrashClient } from './crash-client';

describe('crash reports of the page', () => {
  const build = { appVersion: '1.0.58', buildId: 'abc123', environment: 'production' };
  it('release and environment', () => {
    expect(crashReleaseOf(build)).toBe('tavrodesktop@1.0.58+abc123');
    expect(crashReleaseOf({ appVersion: '', buildId: '' })).toBe('tavrodesktop@0.1.0+dev');
    expect(crashEnvironmentOf('staging')).toBe('staging');
    expect(crashEnvironmentOf('qa')).toBe('production');
  });

  it.each([
    ['switch off', { build, role: 'main', enabled: false }, false],
    ['production, main window', { build, role: 'main', enabled: true }, true],
    ['production, unknown window', { build, role: 'unknown', enabled: true }, false],
    ['production, no version', { build: { ...build, appVersion: '' }, role: 'main', enabled: true }, false],
    ['development, unknown window', { build: { ...build, environment: 'development' }, role: 'unknown', enabled: true }, true],
  ] as const)('%s: leaves %s', (_n, c, leaves) => expect(mayLeave({ build: c.build, role: c.role, enabled: () => c.enabled })).toBe(leaves));

  it('sends the scrubbed event through the given sender, and nothing once the switch is off', async () => {
    const sent: string[] = [];
    let enabled = true;
    expect(startPageCrashClient({ dsn: '', build, role: 'main', enabled: () => true, send: async () => 200 }, () => {})).toBe(false);
    startPageCrashClient(
      {
        dsn: 'https://publickey@crash.test/42',
        build,
        role: 'main',
        enabled: () => enabled,
        send: async (url, body) => {
          sent.push(url + '\n' + (typeof body === 'string' ? body : new TextDecoder().decode(body)));
          return 200;
        },
      },
      () => {},
    );
    console.log('printed ana@example.com');
    Sentry.captureException(new Error('failed for ana@example.com at C:\\Users\\Ana\\x.txt'));
    await Sentry.flush(10_000);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toContain('https://crash.test/api/42/envelope/');
    expect(sent[0]).toContain('failed for [redacted] at [redacted]');
    expect(sent[0]).not.toContain('ana@example.com');
    // Console output makes no breadcrumb at all, not even a scrubbed one.
    expect(sent[0]).not.toContain('printed');
    expect(sent[0]).toContain('"windowRole":"main"');
    enabled = false;
    Sentry.captureException(new Error('second'));
    await Sentry.flush(10_000);
    expect(sent).toHaveLength(1);
  });
});

describe('usage analytics gate', () => {
  it('drops events while off, extends and logs them while on', async () => {
    const lines: string[] = [];
    const delivered: unknown[] = [];
    const gate = new AnalyticsGate({
      enabled: false,
      client: { logEvent: (n, p) => delivered.push([n, p]), setCollectionEnabled: () => {} },
      clientVersion: () => '',
      session: () => ({ email: 'ana@example.com', traceId: ' trace-1 ' }),
      log: (l) => lines.push(l),
      debug: (l) => lines.push(l),
    });
    await gate.logUsageEvent('export_completed', { export_type: 'file' });
    expect(lines).toEqual(['logEvent dropped by gate (disabled): export_completed']);
    expect(delivered).toEqual([]);
    gate.setEnabled(true);
    await gate.logUsageEvent('export_completed', { export_type: 'file' });
    const params = { export_type: 'file', platform: 'Windows', auth_type: await authTypeOf('ana@example.com'), client_version: '1.0.0', owner_ref: 'trace-1' };
    expect(delivered).toEqual([['export_completed', params]]);
    expect(lines.at(-1)).toBe('[analytics-report] event=export_completed params=' + JSON.stringify(params));
    expect(params.auth_type).toMatch(/^u_[0-9a-f]{12}$/);
  });

  it.each([
    [{ reason: 'NetworkError when attempting to fetch' }, 'network_error'],
    [{ errorCode: 'request timedOut' }, 'timeout'],
    [{ errorCode: 'runtimeError' }, 'server_error'],
    [{ message: 'weird' }, 'unknown'],
    [undefined, 'unknown'],
  ])('fail reason of %j is %s', (failure, reason) => expect(failReasonOf(failure)).toBe(reason));
});
