// Events: listening to an event of any window or of the native side, and
// sending one to every window or to one window, over the shell's "event"
// service.
//
// Guaranteed: listenEvent resolves once the native side has registered the
// listener, so an event sent after that reaches the handler; outside the
// native shell it resolves with a stop function that does nothing.
// emitToWindow fails (and rethrows) when the target window is not open.
import { invokeCommand, isNativeShell, listenRaw, type EventHandler } from './client';

export async function listenEvent<T = unknown>(name: string, handler: EventHandler<T>): Promise<() => void> {
  if (!isNativeShell()) return () => {};
  const stop = listenRaw(name, handler);
  try {
    // The bridge script asks for the name itself with its first handler;
    // asking once more (the native set is idempotent) tells us when it holds.
    await invokeCommand('plugin:event|listen', { event: name });
  } catch (e) {
    stop();
    throw e;
  }
  return stop;
}

/** Delivers the event to every window that listens, the sender included. */
export async function emitEvent(name: string, payload: unknown): Promise<void> {
  await invokeCommand('plugin:event|emit', { event: name, payload: payload ?? null });
}

// Bridge requests carry credentials (sign-in from the settings window); the
// console line never shows them.
const CREDENTIAL_KEYS = new Set(['providerToken', 'emailCode', 'accessToken', 'refreshToken']);

export function redactCredentials(value: unknown, seen = new WeakSet<object>()): unknown {
  if (value === null || typeof value !== 'object') return value;
  if (seen.has(value)) return '[circular]';
  seen.add(value);
  if (Array.isArray(value)) return value.map((v) => redactCredentials(v, seen));
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(value)) out[k] = CREDENTIAL_KEYS.has(k) ? '[redacted]' : redactCredentials(v, seen);
  return out;
}

/** Delivers the event to the window `label` only. */
export async function emitToWindow(label: string, name: string, payload: unknown): Promise<void> {
  console.log('[emitToWindow] 发送事件到窗口: ' + label + ', 事件: ' + name + ', 数据:', redactCredentials(payload));
  try {
    await invokeCommand('plugin:event|emit_to', { target: label, event: name, payload: payload ?? null });
    console.log('[emitToWindow] 事件发送成功');
  } catch (e) {
    console.error('[emitToWindow] 事件发送失败:', e);
    throw e;
  }
}
