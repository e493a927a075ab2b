import type { Page } from '@playwright/test';

export interface FakeNativeOptions {
  // The window's label as the shell would give it.
  label?: string;
  // Commands that reject, with their error text.
  fail?: Record<string, string>;
  // Replies that differ from the defaults below.
  replies?: Record<string, unknown>;
}

// Installs a fake native side before the page's scripts run: the shell's
// services answer as an empty program would (an empty database, a data
// folder without files, a Linux system in English). Calls are kept in
// window.__fakeCalls; window.__fakeEmit(event, payload) sends an event.
export async function installFakeNative(page: Page, options: FakeNativeOptions = {}) {
  await page.addInitScript((options) => {
    const label = options.label ?? 'main-page';
    const listeners = new Map<string, Set<(p: unknown) => void>>();
    const calls: Array<{ command: string; args: any }> = [];
    const emit = (event: string, payload: unknown) =>
      listeners.get(event)?.forEach((fn) => fn(JSON.parse(JSON.stringify(payload ?? null))));
    const defaults: Record<string, (args: any) => unknown> = {
      set_sentry_enabled: () => null,
      hide_main_window: () => null,
      open_window: () => null,
      'plugin:log|log': () => null,
      'plugin:event|listen': () => null,
      'plugin:event|unlisten': () => null,
      'plugin:event|emit': (a) => void setTimeout(() => emit(a.event, a.payload)),
      'plugin:event|emit_to': (a) => {
        if (a.target !== label) throw 'window not found: ' + a.target;
        setTimeout(() => emit(a.event, a.payload));
      },
      'plugin:os|locale': () => 'en-US',
      'plugin:os|platform': () => 'linux',
      'plugin:window|set_title': () => null,
      'plugin:window|is_maximized': () => false,
      'plugin:window|start_dragging': () => null,
      'plugin:window|toggle_maximize': () => null,
      'plugin:window|minimize': () => null,
      'plugin:window|close': () => null,
      'plugin:sql|load': (a) => a.db,
      'plugin:sql|execute': () => ({ rowsAffected: 0, lastInsertId: 0 }),
      'plugin:sql|select': () => [],
      'plugin:path|resolve_directory': () => '/data',
      'plugin:fs|exists': () => false,
      'plugin:fs|mkdir': () => null,
    };
    (window as any).__fakeCalls = calls;
    (window as any).__fakeEmit = emit;
    (window as any).__KARVO_INTERNALS__ = {
      label,
      invoke: async (command: string, args: any) => {
        calls.push({ command, args });
        if (options.fail && command in options.fail) throw options.fail[command];
        if (options.replies && command in options.replies) return options.replies[command];
        if (command in defaults) return defaults[command]!(args);
        throw `Command ${command} not found`;
      },
      listen: (event: string, fn: (p: unknown) => void) => {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event)!.add(fn);
        return () => listeners.get(event)!.delete(fn);
      },
    };
  }, options);
}

export const fakeCalls = (page: Page): Promise<Array<{ command: string; args: any }>> =>
  page.evaluate(() => (window as any).__fakeCalls);

export const fakeLogLines = async (page: Page): Promise<string[]> =>
  (await fakeCalls(page)).filter((c) => c.command === 'plugin:log|log').map((c) => c.args.message);
