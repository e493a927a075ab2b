// The global recording shortcut as the settings page sets it: which key
// combinations may become it, and binding and removing it.
export {
  bindingOf,
  captureKeyDown,
  captureKeyUp,
  combinationText,
  isReservedCombination,
  mainKeyOf,
  platformOfUserAgent,
  type CaptureStep,
  type KeyPress,
  type ShortcutBinding,
  type ShortcutPlatform,
} from './shortcut-keys';
export { bindRecordingShortcut, storedRecordingShortcut, unbindRecordingShortcut } from './recording-shortcut-service';
