import type { Page } from '@playwright/test';

// Installs a fake native side before the page's scripts run. Calls are kept
// in window.__fakeCalls; window.__fakeEmit(event, payload) sends an event.
export async function installFakeNative(page: Page, replies: Record<string, unknown> = {}) {
  await page.addInitScript((replies) => {
    const listeners = new Map<string, Set<(p: unknown) => void>>();
    const calls: Array<{ command: string; args: unknown }> = [];
    (window as any).__fakeCalls = calls;
    (window as any).__fakeEmit = (event: string, payload: unknown) =>
      listeners.get(event)?.forEach((fn) => fn(JSON.parse(JSON.stringify(payload))));
    (window as any).__KARVO_INTERNALS__ = {
      invoke: async (command: string, args: unknown) => {
        calls.push({ command, args });
        if (command in replies) return (replies as any)[command];
        throw `Command ${command} not found`;
      },
      listen: (event: string, fn: (p: unknown) => void) => {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event)!.add(fn);
        return () => listeners.get(event)!.delete(fn);
      },
    };
  }, replies);
}
