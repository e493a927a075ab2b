// The global recording shortcut: an accelerator and the label shown for it,
// both trimmed and both present, or no shortcut at all.
import { StorageKeys } from './keys';
import { readStored, removeStored, writeStored } from './local-kv';
import { isRecord, trimmedText } from './values';

export interface RecordingShortcut {
  accelerator: string;
  label: string;
}

export function normalizeRecordingShortcut(value: unknown): RecordingShortcut | undefined {
  if (!isRecord(value)) return undefined;
  const accelerator = trimmedText(value.accelerator);
  const label = trimmedText(value.label);
  return accelerator !== undefined && label !== undefined ? { accelerator, label } : undefined;
}

export const readRecordingShortcut = (): RecordingShortcut | undefined =>
  normalizeRecordingShortcut(readStored(StorageKeys.RECORDING_SHORTCUT));

/** Stores the trimmed shortcut and answers it; a value without both parts
 *  removes the key instead and answers nothing. */
export function writeRecordingShortcut(value: unknown): RecordingShortcut | undefined {
  const shortcut = normalizeRecordingShortcut(value);
  if (shortcut) writeStored(StorageKeys.RECORDING_SHORTCUT, shortcut);
  else removeStored(StorageKeys.RECORDING_SHORTCUT);
  return shortcut;
}
