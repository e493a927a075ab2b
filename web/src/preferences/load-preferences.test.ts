import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../native/testing/fake-shell';
import { StorageKeys } from '../settings';
import { testStartupContext } from '../wiring/testing/startup-context';
import { loadPreferences } from './load-preferences';
import { preferencesFeature } from './preferences-feature';

let shell: FakeShell | undefined;
function installShell(label: string) {
  shell = installFakeShell({
    label,
    answer: (command, args) => {
      if (command === 'set_sentry_enabled' && args.enabled === false) throw 'state lock poisoned';
      return null;
    },
  });
  return shell;
}

const storageEvent = (key: string, newValue: string | null) => window.dispatchEvent(new StorageEvent('storage', { key, newValue }));
const windowOf = (label: string) => testStartupContext({ label, features: [preferencesFeature] });

afterEach(() => {
  shell?.remove();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('the synchronous start', () => {
  it('copies the stored switches into the store and hands the crash-report choice to the native side', () => {
    const native = installShell('setting-main-page');
    localStorage.setItem(StorageKeys.INTERFACE_LANGUAGE, '"ja"');
    localStorage.setItem(StorageKeys.ANALYTICS_ENABLED, 'false');
    const ctx = windowOf('setting-main-page');
    const stop = loadPreferences(ctx);
    expect(ctx.store.getState().setter).toMatchObject({ languageType: 'ja', isCrashLoggerSwitch: true, isAnalyticsSwitch: false });
    expect(native.calls).toEqual([{ command: 'set_sentry_enabled', args: { enabled: true } }]);
    // Another window turns analytics back on; an unreadable value reads as on.
    storageEvent(StorageKeys.ANALYTICS_ENABLED, 'true');
    expect(ctx.store.getState().setter.isAnalyticsSwitch).toBe(true);
    storageEvent(StorageKeys.ANALYTICS_ENABLED, 'false');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    storageEvent(StorageKeys.ANALYTICS_ENABLED, '{bad');
    expect(ctx.store.getState().setter.isAnalyticsSwitch).toBe(true);
    stop();
  });

  it('applies a crash-report switch changed by another window, a failed hand-over only logged', async () => {
    const native = installShell('meeting-recorder-window');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem(StorageKeys.ANALYTICS_ENABLED, 'false');
    const ctx = windowOf('meeting-recorder-window');
    const stop = loadPreferences(ctx);
    storageEvent(StorageKeys.CRASH_REPORTING_ENABLED, 'false');
    expect(ctx.store.getState().setter.isCrashLoggerSwitch).toBe(false);
    expect(native.calls.at(-1)).toEqual({ command: 'set_sentry_enabled', args: { enabled: false } });
    await vi.waitFor(() =>
      expect(native.argsOf('plugin:log|log')).toContainEqual({ level: 5, message: '[sentry] set_sentry_enabled failed: state lock poisoned' }),
    );
    // Unreadable reads as on; other keys change nothing.
    storageEvent(StorageKeys.CRASH_REPORTING_ENABLED, '{bad');
    expect(ctx.store.getState().setter.isCrashLoggerSwitch).toBe(true);
    const count = native.argsOf('set_sentry_enabled').length;
    storageEvent('tavro.other.v1', 'false');
    expect(native.argsOf('set_sentry_enabled').length).toBe(count);
    // The meeting recorder bar has no analytics: neither the stored switch
    // nor its changes reach its store.
    expect(ctx.store.getState().setter.isAnalyticsSwitch).toBe(true);
    storageEvent(StorageKeys.ANALYTICS_ENABLED, 'false');
    expect(ctx.store.getState().setter.isAnalyticsSwitch).toBe(true);
    stop();
    storageEvent(StorageKeys.CRASH_REPORTING_ENABLED, 'false');
    expect(ctx.store.getState().setter.isCrashLoggerSwitch).toBe(true);
  });
});
