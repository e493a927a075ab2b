// The transcription defaults as the windows use them: the stored record's
// cache (settings/), and the rule by which a finished download becomes the
// model in use.
// Thread rule: a page has one thread.
import {
  readTranscriptionSettings,
  StorageKeys,
  StoredRecordStore,
  useStoredRecord,
  writeTranscriptionSettings,
  type TranscriptionSettings,
} from '../settings';

export class TranscriptionSettingsStore extends StoredRecordStore<TranscriptionSettings> {
  constructor() {
    super({ key: StorageKeys.TRANSCRIPTION_SETTINGS, read: readTranscriptionSettings, write: writeTranscriptionSettings });
  }

  /** A finished download makes the model the default and the live one. */
  setDownloadedModel(modelId: string): void {
    const id = modelId.trim();
    if (id === '') return;
    this.update({ defaultMode: 'local', defaultModel: id, realtimeTranscriptionModel: id });
  }
}

/** The settings, re-rendering on each change. */
export const useTranscriptionSettings: (store: TranscriptionSettingsStore) => TranscriptionSettings = useStoredRecord;
