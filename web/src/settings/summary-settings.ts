// The summary defaults (under the one older key without the prefix), their
// change event inside the writing window, and the older per-file parameters
// that the database has since taken over.
import { StorageKeys, summaryFileParamsKey } from './keys';
import { readStored, removeStored, writeStored } from './local-kv';
import { sameWindowEvent } from './same-window-event';
import { finiteNumber, flagOr, isRecord, positiveInteger, trimmedText } from './values';

export const SUMMARY_SETTINGS_CHANGED_EVENT = 'tavro-summary-settings-changed';

export interface SummarySettings {
  autoSummaryEnabled: boolean;
  defaultMode: 'cloud' | 'local';
  aiTitleEnabled: boolean;
  // null once the user's default template was deleted.
  defaultTemplateId?: number | null;
}

export function normalizeSummarySettings(value: unknown): SummarySettings {
  const v = isRecord(value) ? value : {};
  const id = v.defaultTemplateId;
  return {
    autoSummaryEnabled: flagOr(v.autoSummaryEnabled, false),
    defaultMode: v.defaultMode === 'local' ? 'local' : 'cloud',
    aiTitleEnabled: flagOr(v.aiTitleEnabled, false),
    ...(positiveInteger(id) || id === null ? { defaultTemplateId: id } : {}),
  };
}

export const readSummarySettings = (): SummarySettings => normalizeSummarySettings(readStored(StorageKeys.SUMMARY_SETTINGS));

const summarySettingsChanged = sameWindowEvent<SummarySettings>(SUMMARY_SETTINGS_CHANGED_EVENT);

/** Stores the normalised record, announces it in this window (unless told
 *  not to: clearing a deleted default only stores) and answers it. */
export function writeSummarySettings(value: unknown, options: { announce?: boolean } = {}): SummarySettings {
  const settings = normalizeSummarySettings(value);
  writeStored(StorageKeys.SUMMARY_SETTINGS, settings);
  if (options.announce !== false) summarySettingsChanged.emit(settings);
  return settings;
}

/** Calls handler with each record written in this window. */
export const listenSummarySettingsChanged = summarySettingsChanged.listen;

export interface LegacySummaryFileParams {
  fileId: number;
  templateId: number;
  mode: 'cloud' | 'local';
  aiTitleEnabled: boolean;
  outputLanguage?: string;
  updatedAt: number;
}

/** The older record of a file, normalised; nothing when there is none or it
 *  lacks the file or the template. */
export function readLegacySummaryFileParams(fileId: number): LegacySummaryFileParams | undefined {
  const v = readStored(summaryFileParamsKey(fileId));
  if (!isRecord(v) || !finiteNumber(v.fileId) || !finiteNumber(v.templateId)) return undefined;
  const outputLanguage = trimmedText(v.outputLanguage);
  return {
    fileId: v.fileId,
    templateId: v.templateId,
    mode: v.mode === 'local' ? 'local' : 'cloud',
    aiTitleEnabled: flagOr(v.aiTitleEnabled, false),
    ...(outputLanguage !== undefined ? { outputLanguage } : {}),
    updatedAt: finiteNumber(v.updatedAt) ? v.updatedAt : Date.now(),
  };
}
export const removeLegacySummaryFileParams = (fileId: number): void => removeStored(summaryFileParamsKey(fileId));
