// Whether the user is reminded of meetings, and for which applications; the
// change event inside the writing window.
import { MEETING_APPLICATION_IDS, type MeetingApplicationId } from '../native';
import { StorageKeys } from './keys';
import { readStored, writeStored } from './local-kv';
import { sameWindowEvent } from './same-window-event';
import { isRecord } from './values';

export const MEETING_MONITOR_SETTINGS_CHANGED_EVENT = 'tavro-meeting-monitor-settings-changed';

export const DEFAULT_MEETING_APPLICATION_IDS: readonly MeetingApplicationId[] = ['zoom', 'webex', 'teams', 'voov'];

export interface MeetingMonitorSettings {
  enabled: boolean;
  selectedApplicationIds: MeetingApplicationId[];
}

const KNOWN: readonly string[] = MEETING_APPLICATION_IDS;

/** Known ids only, in their given order, each once; an empty list stays
 *  empty, a missing one is the default list. */
export function normalizeMeetingMonitorSettings(value: unknown): MeetingMonitorSettings {
  const v = isRecord(value) ? value : {};
  const ids = Array.isArray(v.selectedApplicationIds)
    ? [...new Set(v.selectedApplicationIds.filter((id): id is MeetingApplicationId => typeof id === 'string' && KNOWN.includes(id)))]
    : [...DEFAULT_MEETING_APPLICATION_IDS];
  return { enabled: v.enabled === true, selectedApplicationIds: ids };
}

export const readMeetingMonitorSettings = (): MeetingMonitorSettings =>
  normalizeMeetingMonitorSettings(readStored(StorageKeys.MEETING_MONITOR_SETTINGS));

const meetingMonitorSettingsChanged = sameWindowEvent<MeetingMonitorSettings>(MEETING_MONITOR_SETTINGS_CHANGED_EVENT);

/** Stores the normalised record, announces it in this window and answers it. */
export function writeMeetingMonitorSettings(value: unknown): MeetingMonitorSettings {
  const settings = normalizeMeetingMonitorSettings(value);
  writeStored(StorageKeys.MEETING_MONITOR_SETTINGS, settings);
  meetingMonitorSettingsChanged.emit(settings);
  return settings;
}

/** Calls handler with each record written in this window. */
export const listenMeetingMonitorSettingsChanged = meetingMonitorSettingsChanged.listen;
