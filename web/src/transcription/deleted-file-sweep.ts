// What a deleted file left behind when its clean-up never ran (the program
// ended first, or the clean-up failed): its transcription rows, its older
// per-file record and its converted audio. File ids are given again after
// a delete, so these go at start-up, before any new file can exist.
//
// Guaranteed: afterwards no transcription row, per-file record or
// converted copy belongs to an id without a "files" row; a converted copy
// that cannot be removed is logged and left (a copy older than its source
// is never reused).
import type { SqlPort } from '../db';
import { errorText, logInfo, logWarn } from '../native';
import { legacyTranscriptionFileParamIds, removeLegacyTranscriptionFileParams } from '../settings';

const TABLES = ['transcription_tasks', 'transcription_results', 'transcription_file_params'] as const;
const GONE = 'fileId NOT IN (SELECT id FROM files)';

/** Answers the swept file ids in ascending order. */
export async function sweepDeletedFiles(db: SqlPort, removeConvertedAudio: (fileId: number) => Promise<void>): Promise<number[]> {
  const gone = new Set<number>();
  for (const table of TABLES)
    for (const row of await db.select(`SELECT DISTINCT fileId FROM ${table} WHERE ${GONE}`)) {
      const fileId = Number(row.fileId);
      if (Number.isInteger(fileId)) gone.add(fileId);
    }
  for (const fileId of legacyTranscriptionFileParamIds())
    if ((await db.select('SELECT id FROM files WHERE id = $1', [fileId])).length === 0) gone.add(fileId);
  if (gone.size === 0) return [];
  for (const table of TABLES) await db.execute(`DELETE FROM ${table} WHERE ${GONE}`);
  const ids = [...gone].sort((a, b) => a - b);
  for (const fileId of ids) {
    removeLegacyTranscriptionFileParams(fileId);
    try {
      await removeConvertedAudio(fileId);
    } catch (e) {
      logWarn(`[transcription] delete audio cache failed fileId=${fileId} ${errorText(e)}`);
    }
  }
  logInfo(`[transcription-repo] swept deleted fileIds=${ids.join(',')}`);
  return ids;
}
