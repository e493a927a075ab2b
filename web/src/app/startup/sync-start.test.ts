import { afterEach, describe, expect, it, vi } from 'vitest';
import { StorageKeys } from '../../settings/keys';
import { createAppStore } from '../../store/store';
import { startWindowSync } from './sync-start';

let calls: Array<[string, unknown]>;
function installShell(label: string) {
  calls = [];
  window.__KARVO_INTERNALS__ = {
    label,
    listen: () => () => {},
    invoke: async (command: string, args: unknown) => {
      calls.push([command, args]);
      if (command === 'set_sentry_enabled' && (args as { enabled: boolean }).enabled === false) throw 'state lock poisoned';
      return null;
    },
  };
}

const storageEvent = (key: string, newValue: string | null) => window.dispatchEvent(new StorageEvent('storage', { key, newValue }));

afterEach(() => {
  delete window.__KARVO_INTERNALS__;
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('the synchronous start', () => {
  it('copies the stored switches into the store and hands the crash-report choice to the native side', () => {
    installShell('setting-main-page');
    localStorage.setItem(StorageKeys.INTERFACE_LANGUAGE, '"ja"');
    const store = createAppStore();
    const slots = { readAnalyticsEnabled: () => false, initAnalytics: vi.fn(), initCrashReportClient: vi.fn() };
    const stop = startWindowSync(store, slots);
    expect(store.getState().setter).toMatchObject({ languageType: 'ja', isCrashLoggerSwitch: true, isAnalyticsSwitch: false });
    expect(calls).toEqual([['set_sentry_enabled', { enabled: true }]]);
    expect(slots.initCrashReportClient).toHaveBeenCalledWith(true, 'setting');
    expect(slots.initAnalytics).toHaveBeenCalledWith(false, 'setting');
    stop();
  });

  it('applies a crash-report switch changed by another window, a failed hand-over only logged', async () => {
    installShell('meeting-recorder-window');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const store = createAppStore();
    const initAnalytics = vi.fn();
    const stop = startWindowSync(store, { readAnalyticsEnabled: () => true, initAnalytics });
    storageEvent(StorageKeys.CRASH_REPORTING_ENABLED, 'false');
    expect(store.getState().setter.isCrashLoggerSwitch).toBe(false);
    expect(calls.at(-1)).toEqual(['set_sentry_enabled', { enabled: false }]);
    await vi.waitFor(() =>
      expect(calls).toContainEqual(['plugin:log|log', { level: 5, message: '[sentry] set_sentry_enabled failed: state lock poisoned' }]),
    );
    // Unreadable reads as on; other keys change nothing.
    storageEvent(StorageKeys.CRASH_REPORTING_ENABLED, '{bad');
    expect(store.getState().setter.isCrashLoggerSwitch).toBe(true);
    const count = calls.filter(([c]) => c === 'set_sentry_enabled').length;
    storageEvent('tavro.other.v1', 'false');
    expect(calls.filter(([c]) => c === 'set_sentry_enabled').length).toBe(count);
    // The meeting recorder bar has no analytics.
    expect(initAnalytics).not.toHaveBeenCalled();
    stop();
    storageEvent(StorageKeys.CRASH_REPORTING_ENABLED, 'false');
    expect(store.getState().setter.isCrashLoggerSwitch).toBe(true);
  });
});
