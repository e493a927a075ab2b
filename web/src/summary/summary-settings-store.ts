// The summary defaults as the windows use them: the stored record's cache
// (settings/), following the template service's writes of the default
// template in this window as well as the other windows' writes.
import {
  listenSummarySettingsChanged,
  readSummarySettings,
  StorageKeys,
  StoredRecordStore,
  useStoredRecord,
  writeSummarySettings,
  type SummarySettings,
} from '../settings';

export class SummarySettingsStore extends StoredRecordStore<SummarySettings> {
  constructor() {
    super({
      key: StorageKeys.SUMMARY_SETTINGS,
      read: readSummarySettings,
      write: (value) => writeSummarySettings(value),
      listenSameWindow: (handler) => listenSummarySettingsChanged(handler),
    });
  }
}

/** The settings, re-rendering on each change. */
export const useSummarySettings: (store: SummarySettingsStore) => SummarySettings = useStoredRecord;
