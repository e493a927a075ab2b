// Binding and removing the global recording shortcut: the native side
// holds the key grab, local storage the binding the settings page shows.
//
// Guaranteed: a binding is stored only after the native side registered
// it; a failed clear keeps the stored binding.
import { clearRecordingShortcut, errorText, logWarn, registerRecordingShortcut } from '../native';
import { readRecordingShortcut, writeRecordingShortcut, type RecordingShortcut } from '../settings';
import type { ShortcutBinding } from './shortcut-keys';

export const storedRecordingShortcut = (): RecordingShortcut | undefined => readRecordingShortcut();

/** Registers the binding and stores it; false when the native side refused. */
export async function bindRecordingShortcut(binding: ShortcutBinding): Promise<boolean> {
  try {
    const reply = await registerRecordingShortcut(binding);
    if (!reply.registered) return false;
  } catch (e) {
    logWarn(`[recording-shortcut] register failed accelerator=${binding.accelerator} message=${errorText(e)}`);
    return false;
  }
  writeRecordingShortcut(binding);
  return true;
}

/** Removes the native binding, then the stored one; false when the native
 *  side failed (the stored binding stays). */
export async function unbindRecordingShortcut(): Promise<boolean> {
  try {
    await clearRecordingShortcut();
  } catch (e) {
    logWarn(`[recording-shortcut] clear failed message=${errorText(e)}`);
    return false;
  }
  writeRecordingShortcut(undefined);
  return true;
}
