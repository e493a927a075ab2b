// The crash-report and analytics switches as each window applies them,
// through reporting's start-up steps over the fake native side.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../native/testing/fake-shell';
import { preferencesFeature } from '../preferences';
import { StorageKeys } from '../settings';
import type { StartupContext } from '../wiring';
import { testStartupContext } from '../wiring/testing/startup-context';
import { reportingFeature } from './reporting-feature';

let shell: FakeShell | undefined;
let stops: Array<() => void> = [];
// set_sentry_enabled fails for the values in `refused`.
function start(label: string, refused: boolean[] = []): { ctx: StartupContext; native: FakeShell } {
  shell = installFakeShell({
    label,
    answer: (command, args) => {
      if (command === 'set_sentry_enabled' && refused.includes(args.enabled as boolean)) throw 'state lock poisoned';
      return null;
    },
  });
  const ctx = testStartupContext({ label, features: [preferencesFeature, reportingFeature] });
  const stop = reportingFeature.steps?.load?.(ctx);
  if (typeof stop === 'function') stops.push(stop);
  return { ctx, native: shell };
}
const ports = (ctx: StartupContext) => reportingFeature.steps?.ports?.(ctx);
const storageEvent = (key: string, newValue: string | null) => window.dispatchEvent(new StorageEvent('storage', { key, newValue }));
const setter = (ctx: StartupContext) => ctx.store.getState().setter;

afterEach(() => {
  stops.forEach((s) => s());
  stops = [];
  shell?.remove();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('the crash-report switch', () => {
  it.each([
    ['absent', null, true],
    ['false', 'false', false],
    ['the text "true"', '"true"', false],
  ])('stored %s: shown and handed to the native side as %s at load', (_n, stored, expected) => {
    if (stored !== null) localStorage.setItem(StorageKeys.CRASH_REPORTING_ENABLED, stored);
    const { ctx, native } = start('meeting-recorder-window');
    expect(setter(ctx).isCrashLoggerSwitch).toBe(expected);
    expect(native.argsOf('set_sentry_enabled')).toEqual([{ enabled: expected }]);
  });

  it('follows another window, logging a failed hand-over by its moment', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { ctx, native } = start('setting-main-page', [false]);
    storageEvent(StorageKeys.CRASH_REPORTING_ENABLED, 'false');
    expect(setter(ctx).isCrashLoggerSwitch).toBe(false);
    await vi.waitFor(() => expect(native.logLines()).toContain('[sentry] failed to sync storage enabled state: state lock poisoned'));
    // Unreadable reads as on; other keys change nothing.
    storageEvent(StorageKeys.CRASH_REPORTING_ENABLED, '{bad');
    expect(setter(ctx).isCrashLoggerSwitch).toBe(true);
    const count = native.argsOf('set_sentry_enabled').length;
    storageEvent('tavro.other.v1', 'false');
    expect(native.argsOf('set_sentry_enabled')).toHaveLength(count);
  });

  it('a failed initial hand-over is only logged', async () => {
    localStorage.setItem(StorageKeys.CRASH_REPORTING_ENABLED, 'false');
    const { ctx, native } = start('main-page', [false]);
    expect(setter(ctx).isCrashLoggerSwitch).toBe(false);
    await vi.waitFor(() => expect(native.logLines()).toContain('[sentry] failed to sync initial enabled state: state lock poisoned'));
  });

  it('the toggle stores and applies; a value the native side refuses is rolled back everywhere', async () => {
    const { ctx, native } = start('setting-main-page', [false]);
    const toggle = ctx.ports.crashReportSwitch!;
    expect(await toggle.change(false)).toBe(false);
    expect(localStorage.getItem(StorageKeys.CRASH_REPORTING_ENABLED)).toBe('true');
    expect(setter(ctx).isCrashLoggerSwitch).toBe(true);
    expect(native.argsOf('set_sentry_enabled').map((a) => a.enabled)).toEqual([true, false, true]);
    await vi.waitFor(() => expect(native.logLines()).toContain('[sentry] failed to save crash reporting setting: state lock poisoned'));
  });

  it('the toggle whose roll-back fails too logs both', async () => {
    const { ctx, native } = start('setting-main-page', [true]);
    expect(await ctx.ports.crashReportSwitch!.change(true)).toBe(false);
    await vi.waitFor(() => expect(native.logLines()).toContain('[sentry] failed to rollback crash reporting runtime state: state lock poisoned'));
    expect(await ctx.ports.crashReportSwitch!.change(false)).toBe(true);
    expect(localStorage.getItem(StorageKeys.CRASH_REPORTING_ENABLED)).toBe('false');
  });
});

describe('the analytics switch', () => {
  it.each([
    ['no older entry, switch absent', null, null, true],
    ['no older entry, switch off', null, 'false', false],
    ['an older consent holding true', 'true', 'false', true],
    ['an older consent holding false', 'false', null, false],
  ])('%s: the gate and the store start %s', (_n, consent, stored, expected) => {
    if (consent !== null) localStorage.setItem(StorageKeys.ANALYTICS_CONSENT, consent);
    if (stored !== null) localStorage.setItem(StorageKeys.ANALYTICS_ENABLED, stored);
    const { ctx } = start('main-page');
    ports(ctx);
    expect(ctx.ports.analytics!.isEnabled()).toBe(expected);
    expect(setter(ctx).isAnalyticsSwitch).toBe(expected);
    expect(localStorage.getItem(StorageKeys.ANALYTICS_CONSENT)).toBeNull();
  });

  it('follows another window and stores what is set here', async () => {
    const { ctx, native } = start('setting-main-page');
    ports(ctx);
    const gate = ctx.ports.analytics!;
    storageEvent(StorageKeys.ANALYTICS_ENABLED, 'false');
    expect([gate.isEnabled(), setter(ctx).isAnalyticsSwitch]).toEqual([false, false]);
    await gate.logUsageEvent('export_completed', {});
    expect(native.logLines()).toContain('[analytics] logEvent dropped by gate (disabled): export_completed');
    expect(native.logLines().some((l) => l.startsWith('[analytics-report]'))).toBe(false);
    gate.setAnalyticsEnabled(true);
    expect(localStorage.getItem(StorageKeys.ANALYTICS_ENABLED)).toBe('true');
    await gate.logUsageEvent('export_completed', {});
    expect(native.logLines().some((l) => l.startsWith('[analytics-report] event=export_completed'))).toBe(true);
  });

  it('prints its diagnostics to the console only with the debug flag', async () => {
    const debug = vi.spyOn(console, 'debug').mockImplementation(() => {});
    localStorage.setItem(StorageKeys.ANALYTICS_ENABLED, 'false');
    const { ctx } = start('main-page');
    ports(ctx);
    await ctx.ports.analytics!.logUsageEvent('a', {});
    expect(debug).not.toHaveBeenCalledWith(expect.stringContaining('dropped'));
    localStorage.setItem(StorageKeys.ANALYTICS_DEBUG, 'true');
    await ctx.ports.analytics!.logUsageEvent('b', {});
    expect(debug).toHaveBeenCalledWith('[analytics] logEvent dropped by gate (disabled): b');
  });

  it('the meeting recorder bar has no gate', () => {
    const { ctx } = start('meeting-recorder-window');
    ports(ctx);
    expect(ctx.ports.analytics).toBeUndefined();
  });
});
