// Values the usage events carry: whether a file's transcription or summary
// in one mode is its first, the id that ties a model download's start to
// its completion, and a catalog size label in whole megabytes.
import {
  hasAnalyticsFirstMarker,
  readAnalyticsDownloadId,
  removeAnalyticsDownloadId,
  setAnalyticsFirstMarker,
  writeAnalyticsDownloadId,
} from '../settings';

export type UsageMode = 'cloud' | 'local';

/** "first" once per file and mode (the marker is set then), else "regenerate". */
export function usageVersionOf(fileId: number | string, mode: UsageMode): 'first' | 'regenerate' {
  const file = String(fileId);
  if (hasAnalyticsFirstMarker(file, mode)) return 'regenerate';
  setAnalyticsFirstMarker(file, mode);
  return 'first';
}

/** The stored id of the model's download, else a new one, stored. */
export function downloadIdOf(modelId: string, now: () => number = Date.now): string {
  const stored = readAnalyticsDownloadId(modelId);
  if (stored) return stored;
  const id =
    typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
      ? crypto.randomUUID()
      : `dl-${now()}-${Math.random().toString(36).slice(2)}`;
  writeAnalyticsDownloadId(modelId, id);
  return id;
}

/** After the completion event. */
export const downloadFinished = (modelId: string): void => removeAnalyticsDownloadId(modelId);

/** "1.5 GB" → 1536, "300 KB" → 1, "466 MB" or "466" → 466; nothing when unreadable. */
export function sizeLabelMegabytes(label: string): number | undefined {
  const m = /^\s*([\d.]+)\s*(GB|MB|KB)?\s*$/i.exec(label);
  if (!m) return undefined;
  const n = Number(m[1]);
  if (!Number.isFinite(n)) return undefined;
  const unit = (m[2] ?? 'MB').toUpperCase();
  const mb = unit === 'GB' ? n * 1024 : unit === 'KB' ? Math.max(1, n / 1024) : n;
  return Math.round(mb);
}
