// The "transcription_results" table: one transcript per file with its
// version, which grows by one with each replacement or edit (main window).
import type { RepositoryInit, SqlPort, SqlValue } from '../db';
import { hasMatch, rawJsonTestable, textFilter } from '../search';
import { aliasesFromJson, segmentsFromJson, type Segment, type SpeakerAliases, type TranscriptStats } from './segments';
import type { TranscriptionParams } from './types';

export type ResultMeta = {
  fileId: number;
  taskId: string;
  mode: 'local' | 'cloud';
  language?: string;
  model: string;
  preview: string;
  charCount: number;
  segmentCount: number;
  resultVersion: number;
  generatedAt: number;
  updatedAt: number;
};

export type Transcript = ResultMeta & {
  segments: Segment[];
  speakerAliases: SpeakerAliases;
};

export interface ReplaceInput {
  fileId: number;
  taskId: string;
  params: TranscriptionParams;
  segments: Segment[];
  speakerAliases: SpeakerAliases;
  stats: TranscriptStats;
  generatedAt?: number;
  updatedAt?: number;
}

const COLUMNS =
  'fileId, taskId, mode, language, model, segmentsJson, speakerAliasesJson, preview, charCount, segmentCount, resultVersion, generatedAt, updatedAt';
const META_COLUMNS = 'fileId, taskId, mode, language, model, preview, charCount, segmentCount, resultVersion, generatedAt, updatedAt';

function metaFromRow(row: Record<string, unknown>): ResultMeta {
  return {
    fileId: Number(row.fileId),
    taskId: String(row.taskId),
    mode: row.mode === 'cloud' ? 'cloud' : 'local',
    ...(row.language !== null && row.language !== undefined ? { language: String(row.language) } : {}),
    model: String(row.model ?? ''),
    preview: String(row.preview ?? ''),
    charCount: Number(row.charCount ?? 0),
    segmentCount: Number(row.segmentCount ?? 0),
    resultVersion: Number(row.resultVersion ?? 1),
    generatedAt: Number(row.generatedAt),
    updatedAt: Number(row.updatedAt),
  };
}

const transcriptFromRow = (row: Record<string, unknown>): Transcript => ({
  ...metaFromRow(row),
  segments: segmentsFromJson(row.segmentsJson),
  speakerAliases: aliasesFromJson(row.speakerAliasesJson),
});

// The texts the search query hands over: a JSON list, or nothing.
// Rows whose segments a second query reads, at most this many a query.
const UNREAD_PER_QUERY = 500;

function textsOf(value: unknown): string[] {
  if (typeof value !== 'string') return [];
  try {
    const list: unknown = JSON.parse(value);
    return Array.isArray(list) ? list.map((t) => String(t ?? '')) : [];
  } catch {
    return [];
  }
}

export class TranscriptionResultsRepository {
  constructor(
    private readonly db: SqlPort,
    private readonly init: RepositoryInit,
  ) {}

  private ready() {
    return this.init.ensureInitialized();
  }

  async get(fileId: number): Promise<Transcript | undefined> {
    await this.ready();
    const rows = await this.db.select(`SELECT ${COLUMNS} FROM transcription_results WHERE fileId = $1`, [fileId]);
    return rows[0] ? transcriptFromRow(rows[0]) : undefined;
  }

  async listMeta(): Promise<ResultMeta[]> {
    await this.ready();
    return (await this.db.select(`SELECT ${META_COLUMNS} FROM transcription_results`)).map(metaFromRow);
  }

  private async write(t: Transcript): Promise<void> {
    await this.db.execute(
      `INSERT INTO transcription_results (${COLUMNS}) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)
       ON CONFLICT(fileId) DO UPDATE SET taskId = excluded.taskId, mode = excluded.mode, language = excluded.language,
         model = excluded.model, segmentsJson = excluded.segmentsJson, speakerAliasesJson = excluded.speakerAliasesJson,
         preview = excluded.preview, charCount = excluded.charCount, segmentCount = excluded.segmentCount,
         resultVersion = excluded.resultVersion, generatedAt = excluded.generatedAt, updatedAt = excluded.updatedAt`,
      [
        t.fileId,
        t.taskId,
        t.mode,
        t.language ?? null,
        t.model,
        JSON.stringify(t.segments),
        JSON.stringify(t.speakerAliases),
        t.preview,
        t.charCount,
        t.segmentCount,
        t.resultVersion,
        t.generatedAt,
        t.updatedAt,
      ],
    );
  }

  /** The file's transcript replaced; its version the stored one + 1, or 1. */
  async replace(input: ReplaceInput): Promise<Transcript> {
    await this.ready();
    const previous = await this.get(input.fileId);
    const updatedAt = input.updatedAt ?? Date.now();
    await this.write({
      fileId: input.fileId,
      taskId: input.taskId,
      mode: input.params.mode,
      ...(input.params.language !== undefined ? { language: input.params.language } : {}),
      model: input.params.model ?? '',
      segments: input.segments,
      speakerAliases: input.speakerAliases,
      ...input.stats,
      resultVersion: (previous?.resultVersion ?? 0) + 1,
      generatedAt: input.generatedAt ?? updatedAt,
      updatedAt,
    });
    const stored = await this.get(input.fileId);
    if (!stored) throw new Error('Transcription result not found after replace: ' + input.fileId);
    return stored;
  }

  /** Writes a stored transcript back exactly, its version included. */
  async restore(t: Transcript): Promise<void> {
    await this.ready();
    await this.write(t);
  }

  async delete(fileId: number): Promise<void> {
    await this.ready();
    await this.db.execute('DELETE FROM transcription_results WHERE fileId = $1', [fileId]);
  }

  /** Deletes the file's transcript only while it is the given task's. */
  async deleteOfTask(fileId: number, taskId: string): Promise<void> {
    await this.ready();
    await this.db.execute('DELETE FROM transcription_results WHERE fileId = $1 AND taskId = $2', [fileId, taskId]);
  }

  async update(fileId: number, segments: Segment[], speakerAliases: SpeakerAliases, stats: TranscriptStats): Promise<Transcript> {
    const current = await this.get(fileId);
    if (!current) throw new Error('Transcription result not found: ' + fileId);
    await this.write({ ...current, segments, speakerAliases, ...stats, resultVersion: current.resultVersion + 1, updatedAt: Date.now() });
    const stored = await this.get(fileId);
    if (!stored) throw new Error('Transcription result not found after update: ' + fileId);
    return stored;
  }

  /** Files whose preview or the text of a stored segment holds the keyword
   *  (speaker names and the other fields of the segments never count). The
   *  database narrows the rows and hands over only the texts in question. */
  async searchFileIds(keyword: string): Promise<number[]> {
    await this.ready();
    const needle = (typeof keyword === 'string' ? keyword : '').trim();
    const filter = textFilter(needle);
    if (!filter) return [];
    const test = (column: string) => filter.sql(column, 1);
    // One pass over the table (the preview is stored after the segments, so
    // a second pass would read every row's segments again). The raw JSON
    // text narrows first where it can (it stores some characters escaped);
    // then only the texts of the list's records that pass the test leave
    // the database. Unreadable JSON counts as no segments. The list is
    // parsed once a row: the database keeps no parsed JSON between calls,
    // so a test of the whole text inside the loop over its items would
    // parse it again for every segment.
    const raw = rawJsonTestable(needle);
    const segmentTexts = `(SELECT json_group_array(text) FROM (
        SELECT CASE WHEN s.type = 'object' THEN s.value ->> '$.text' END AS text FROM json_each(segmentsJson) s) WHERE ${test('text')})`;
    const readable = `${raw ? `${test('segmentsJson')} AND ` : ''}json_valid(segmentsJson) AND json_type(segmentsJson) = 'array'`;
    // A preview that passes the test mostly decides alone, so such a row's
    // segments are read only when the rule then refuses its preview: by a
    // second query, for those rows alone.
    const select = (previewDecides: boolean, where: string, values: SqlValue[]) =>
      this.db.select<{ fileId: number; preview: unknown; previewPassed: unknown; texts: unknown }>(
        `SELECT fileId, preview, ${test('preview')} AS previewPassed,
           CASE ${previewDecides ? `WHEN ${test('preview')} THEN NULL ` : ''}WHEN ${readable} THEN ${segmentTexts} END AS texts
         FROM transcription_results WHERE ${where}`,
        values,
      );
    const segmentsMatch = (r: { texts: unknown }) => textsOf(r.texts).some((t) => hasMatch(t, needle));
    const rows = await select(true, raw ? `${test('preview')} OR ${test('segmentsJson')}` : 'TRUE', filter.values);
    const found = new Set<number>();
    const unread: number[] = [];
    for (const r of rows) {
      const id = Number(r.fileId);
      if (hasMatch(String(r.preview ?? ''), needle)) found.add(id);
      else if (Number(r.previewPassed)) unread.push(id);
      else if (segmentsMatch(r)) found.add(id);
    }
    for (let i = 0; i < unread.length; i += UNREAD_PER_QUERY) {
      const ids = unread.slice(i, i + UNREAD_PER_QUERY);
      const marks = ids.map((_, k) => '$' + (filter.values.length + k + 1)).join(', ');
      for (const r of await select(false, `fileId IN (${marks})`, [...filter.values, ...ids])) if (segmentsMatch(r)) found.add(Number(r.fileId));
    }
    return rows.map((r) => Number(r.fileId)).filter((id) => found.has(id));
  }
}
