// The state of the on-device models' downloads, by model id. The key is
// removed when no entry is left.
import { StorageKeys } from './keys';
import { readStored, removeStored, writeStored } from './local-kv';
import { finiteNumber, isRecord, trimmedText } from './values';

export type LocalModelDownloadStatus = 'notDownloaded' | 'downloading' | 'failed' | 'downloaded';
const STATUSES: readonly string[] = ['notDownloaded', 'downloading', 'failed', 'downloaded'];

export interface LocalModelDownloadState {
  status: LocalModelDownloadStatus;
  progress?: number;
  errorMessage?: string;
  completedAt?: number;
  updatedAt: number;
}

export type LocalModelDownloads = Record<string, LocalModelDownloadState>;

function normalizeEntry(value: unknown, now: number): LocalModelDownloadState | undefined {
  if (!isRecord(value) || typeof value.status !== 'string' || !STATUSES.includes(value.status)) return undefined;
  const errorMessage = trimmedText(value.errorMessage);
  return {
    status: value.status as LocalModelDownloadStatus,
    ...(finiteNumber(value.progress) ? { progress: Math.min(1, Math.max(0, value.progress)) } : {}),
    ...(errorMessage !== undefined ? { errorMessage } : {}),
    ...(finiteNumber(value.completedAt) ? { completedAt: value.completedAt } : {}),
    updatedAt: finiteNumber(value.updatedAt) ? value.updatedAt : now,
  };
}

/** Entries of an unknown status are left out. */
export function normalizeLocalModelDownloads(value: unknown): LocalModelDownloads {
  const out: LocalModelDownloads = {};
  if (!isRecord(value)) return out;
  const now = Date.now();
  for (const [modelId, entry] of Object.entries(value)) {
    const state = normalizeEntry(entry, now);
    if (state) out[modelId] = state;
  }
  return out;
}

export const readLocalModelDownloads = (): LocalModelDownloads =>
  normalizeLocalModelDownloads(readStored(StorageKeys.TRANSCRIPTION_LOCAL_MODEL_DOWNLOADS));

/** Stores the normalised map, or removes the key when it is empty; answers
 *  what is stored. */
export function writeLocalModelDownloads(value: unknown): LocalModelDownloads {
  const downloads = normalizeLocalModelDownloads(value);
  if (Object.keys(downloads).length === 0) removeStored(StorageKeys.TRANSCRIPTION_LOCAL_MODEL_DOWNLOADS);
  else writeStored(StorageKeys.TRANSCRIPTION_LOCAL_MODEL_DOWNLOADS, downloads);
  return downloads;
}
