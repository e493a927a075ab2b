// Which window this page runs in. Every window loads the same page; its
// role follows from its label, read anew on every call. In a plain browser
// (no shell) the label comes from the address fragment instead.
import { nativeWindowLabel } from './client';

export const MAIN_WINDOW_LABEL = 'main-page';
export const SETTING_WINDOW_LABEL = 'setting-main-page';
export const MEETING_RECORDER_WINDOW_LABEL = 'meeting-recorder-window';

export type WindowRole = 'main' | 'setting' | 'meetingRecorder' | 'unknown';

export function getWindowLabel(): string {
  const label = nativeWindowLabel();
  if (label !== undefined) return label;
  const hash = typeof window === 'undefined' ? '' : window.location.hash;
  if (hash.startsWith('#/meeting-recorder')) return MEETING_RECORDER_WINDOW_LABEL;
  if (hash.startsWith('#/setting')) return SETTING_WINDOW_LABEL;
  return MAIN_WINDOW_LABEL;
}

export function roleOfLabel(label: string): WindowRole {
  switch (label) {
    case MAIN_WINDOW_LABEL:
      return 'main';
    case SETTING_WINDOW_LABEL:
      return 'setting';
    case MEETING_RECORDER_WINDOW_LABEL:
      return 'meetingRecorder';
    default:
      return 'unknown';
  }
}

export const getWindowRole = (): WindowRole => roleOfLabel(getWindowLabel());

/** Only the main window owns the database, the queues and the recorder. */
export const isMainWindow = (): boolean => getWindowRole() === 'main';
