// The transcription defaults shared by all windows, and the older per-file
// parameters that the database has since taken over.
import { StorageKeys, TRANSCRIPTION_FILE_PARAMS_PREFIX, transcriptionFileParamsKey } from './keys';
import { readStored, removeStored, storedKeysWithPrefix, writeStored } from './local-kv';
import { finiteNumber, flagOr, isRecord, positiveInteger, trimmedText } from './values';

export interface TranscriptionSettings {
  defaultMode: 'local' | 'cloud';
  languageMode: 'default' | 'manual';
  language?: string;
  defaultModel: string;
  realtimeTranscriptionModel?: string;
  realtimeTranscriptionDuringRecording: boolean;
  autoTranscribeAfterRecordOrImport: boolean;
  askTranscriptionSettingsOnImport: boolean;
  transcriptionCompleteNotificationEnabled: boolean;
}

/** Every field in its form, in the stored order; what is missing or of
 *  another form takes its default. */
export function normalizeTranscriptionSettings(value: unknown): TranscriptionSettings {
  const v = isRecord(value) ? value : {};
  const language = trimmedText(v.language);
  const realtimeModel = trimmedText(v.realtimeTranscriptionModel);
  return {
    defaultMode: v.defaultMode === 'cloud' ? 'cloud' : 'local',
    languageMode: v.languageMode === 'manual' ? 'manual' : 'default',
    ...(language !== undefined ? { language } : {}),
    defaultModel: trimmedText(v.defaultModel) ?? '',
    ...(realtimeModel !== undefined ? { realtimeTranscriptionModel: realtimeModel } : {}),
    realtimeTranscriptionDuringRecording: flagOr(v.realtimeTranscriptionDuringRecording, false),
    autoTranscribeAfterRecordOrImport: flagOr(v.autoTranscribeAfterRecordOrImport, true),
    askTranscriptionSettingsOnImport: flagOr(v.askTranscriptionSettingsOnImport, false),
    transcriptionCompleteNotificationEnabled: flagOr(v.transcriptionCompleteNotificationEnabled, false),
  };
}

export const readTranscriptionSettings = (): TranscriptionSettings =>
  normalizeTranscriptionSettings(readStored(StorageKeys.TRANSCRIPTION_SETTINGS));

/** Stores the whole normalised record and answers it. */
export function writeTranscriptionSettings(value: unknown): TranscriptionSettings {
  const settings = normalizeTranscriptionSettings(value);
  writeStored(StorageKeys.TRANSCRIPTION_SETTINGS, settings);
  return settings;
}

export interface LegacyTranscriptionFileParams {
  fileId: number;
  mode: 'local' | 'cloud';
  languageMode: 'default' | 'manual';
  language?: string;
  model: string;
  updatedAt: number;
}

/** The older record of a file, normalised; nothing when there is none or it
 *  names no file. */
export function readLegacyTranscriptionFileParams(fileId: number): LegacyTranscriptionFileParams | undefined {
  const v = readStored(transcriptionFileParamsKey(fileId));
  if (!isRecord(v) || !finiteNumber(v.fileId)) return undefined;
  const language = trimmedText(v.language);
  return {
    fileId: v.fileId,
    mode: v.mode === 'cloud' ? 'cloud' : 'local',
    languageMode: v.languageMode === 'manual' ? 'manual' : 'default',
    ...(language !== undefined ? { language } : {}),
    model: trimmedText(v.model) ?? '',
    updatedAt: finiteNumber(v.updatedAt) ? v.updatedAt : Date.now(),
  };
}
export const removeLegacyTranscriptionFileParams = (fileId: number): void => removeStored(transcriptionFileParamsKey(fileId));

/** The file ids that have an older per-file record, readable or not. */
export const legacyTranscriptionFileParamIds = (): number[] =>
  storedKeysWithPrefix(TRANSCRIPTION_FILE_PARAMS_PREFIX)
    .map((key) => Number(key.slice(TRANSCRIPTION_FILE_PARAMS_PREFIX.length)))
    .filter(positiveInteger);
