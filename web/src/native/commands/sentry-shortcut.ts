// The crash-report switch and the recording shortcut commands.
import { invokeCommand, isNativeShell } from '../client';
import { listenEvent } from '../events';
import { Sentry, Shortcut } from '../names';
import { browserFallbacks } from '../fallbacks';

export const setSentryEnabled = (enabled: boolean) => invokeCommand<null>(Sentry.SET_SENTRY_ENABLED, { enabled });

export interface RecordingShortcutRegistration {
  accelerator?: string;
  label?: string;
  registered: boolean;
}

export function registerRecordingShortcut(input: { accelerator: string; label: string }) {
  if (!isNativeShell()) return Promise.resolve(browserFallbacks.registerRecordingShortcut(input));
  return invokeCommand<RecordingShortcutRegistration>(Shortcut.REGISTER_RECORDING_SHORTCUT, { input });
}
export function clearRecordingShortcut() {
  if (!isNativeShell()) return Promise.resolve(browserFallbacks.clearRecordingShortcut());
  return invokeCommand<RecordingShortcutRegistration>(Shortcut.CLEAR_RECORDING_SHORTCUT);
}

/** Calls handler each time the registered recording shortcut is pressed. */
export const listenRecordingShortcutTriggered = (handler: (p: { accelerator: string; label: string }) => void) =>
  listenEvent(Shortcut.TRIGGERED_EVENT, handler);
