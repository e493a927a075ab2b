// The names of the events that the native side sends to the pages.
export const NATIVE_EVENTS = [
  'audio-data',
  'system-audio-data',
  'recording-status-changed',
  'system-recording-status-changed',
  'meeting-monitor-status-changed',
  'meeting-monitor-session-active',
  'meeting-monitor-session-inactive',
  'model-download-progress',
  'desktop-receive-mobile-file-status-changed',
  'desktop-receive-mobile-file-received',
  'desktop-file-drag-drop',
  'recording-shortcut-triggered',
  'tavro://deep-link',
  'google-oauth-loopback-callback',
  'google-oauth-loopback-error',
] as const;

export type NativeEventName = (typeof NATIVE_EVENTS)[number];
