// The "summary_results" table: one summary per file with its version, which
// grows by one with each replacement or edit (main window).
import type { RepositoryInit, SqlPort } from '../db';
import { hasMatch, textFilter } from '../search';
import type { PromptSource, SummaryResult, SummaryResultMeta } from './summary-types';

const COLUMNS =
  'fileId, taskId, templateId, mode, promptTitle, promptSource, transcriptResultVersion, summaryText, preview, charCount, resultVersion, generatedAt, updatedAt';
const PROMPT_SOURCES: readonly string[] = ['selected', 'file', 'explicit', 'default'];

export function summaryResultFromRow(row: Record<string, unknown>): SummaryResult {
  return {
    fileId: Number(row.fileId),
    taskId: String(row.taskId),
    templateId: Number(row.templateId ?? 0),
    mode: row.mode === 'local' ? 'local' : 'cloud',
    promptTitle: String(row.promptTitle ?? ''),
    promptSource: PROMPT_SOURCES.includes(String(row.promptSource)) ? (row.promptSource as PromptSource) : 'default',
    transcriptResultVersion: Number(row.transcriptResultVersion ?? 0),
    summaryText: String(row.summaryText ?? ''),
    preview: String(row.preview ?? ''),
    charCount: Number(row.charCount ?? 0),
    resultVersion: Number(row.resultVersion ?? 1),
    generatedAt: Number(row.generatedAt),
    updatedAt: Number(row.updatedAt),
  };
}

export const resultMetaOf = ({ summaryText: _t, promptSource: _s, transcriptResultVersion: _v, ...meta }: SummaryResult): SummaryResultMeta => meta;

export type NewSummary = Omit<SummaryResult, 'resultVersion'>;

export class SummaryResultsRepository {
  constructor(
    private readonly db: SqlPort,
    private readonly init: RepositoryInit,
  ) {}

  private ready() {
    return this.init.ensureInitialized();
  }

  async get(fileId: number): Promise<SummaryResult | undefined> {
    await this.ready();
    const rows = await this.db.select(`SELECT ${COLUMNS} FROM summary_results WHERE fileId = $1`, [fileId]);
    return rows[0] ? summaryResultFromRow(rows[0]) : undefined;
  }

  async listMeta(): Promise<SummaryResultMeta[]> {
    await this.ready();
    return (await this.db.select(`SELECT ${COLUMNS} FROM summary_results`)).map((r) => resultMetaOf(summaryResultFromRow(r)));
  }

  /** Writes the row exactly, its version included. */
  async restore(r: SummaryResult): Promise<void> {
    await this.ready();
    await this.db.execute(
      `INSERT INTO summary_results (${COLUMNS}) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)
       ON CONFLICT(fileId) DO UPDATE SET taskId = excluded.taskId, templateId = excluded.templateId, mode = excluded.mode,
         promptTitle = excluded.promptTitle, promptSource = excluded.promptSource, transcriptResultVersion = excluded.transcriptResultVersion,
         summaryText = excluded.summaryText, preview = excluded.preview, charCount = excluded.charCount,
         resultVersion = excluded.resultVersion, generatedAt = excluded.generatedAt, updatedAt = excluded.updatedAt`,
      [
        r.fileId, r.taskId, r.templateId, r.mode, r.promptTitle, r.promptSource, r.transcriptResultVersion, r.summaryText, r.preview,
        r.charCount, r.resultVersion, r.generatedAt, r.updatedAt,
      ],
    );
  }

  /** The file's summary replaced; its version the stored one + 1, or 1. */
  async replace(input: NewSummary): Promise<SummaryResult> {
    const previous = await this.get(input.fileId);
    await this.restore({ ...input, resultVersion: (previous?.resultVersion ?? 0) + 1 });
    const stored = await this.get(input.fileId);
    if (!stored) throw new Error('Summary result not found after replace: ' + input.fileId);
    return stored;
  }

  async updateText(fileId: number, text: { summaryText: string; preview: string; charCount: number }, updatedAt = Date.now()): Promise<SummaryResult> {
    const current = await this.get(fileId);
    if (!current) throw new Error('Summary result not found after text update: ' + fileId);
    await this.restore({ ...current, ...text, resultVersion: current.resultVersion + 1, updatedAt });
    const stored = await this.get(fileId);
    if (!stored) throw new Error('Summary result not found after text update: ' + fileId);
    return stored;
  }

  async delete(fileId: number): Promise<void> {
    await this.ready();
    await this.db.execute('DELETE FROM summary_results WHERE fileId = $1', [fileId]);
  }

  /** Files whose summary preview or text holds the keyword by the one
   *  matching rule; the database only narrows the rows. */
  async searchFileIds(keyword: string): Promise<number[]> {
    await this.ready();
    const needle = (typeof keyword === 'string' ? keyword : '').trim();
    const filter = textFilter(needle);
    if (!filter) return [];
    const rows = await this.db.select(
      `SELECT fileId, preview, summaryText FROM summary_results WHERE ${filter.sql('preview', 1)} OR ${filter.sql('summaryText', 1)}`,
      filter.values,
    );
    return rows.filter((r) => hasMatch(String(r.preview ?? ''), needle) || hasMatch(String(r.summaryText ?? ''), needle)).map((r) => Number(r.fileId));
  }

  /** Rows of files the library no longer has (ids are given again). */
  static async deleteOrphans(db: SqlPort): Promise<void> {
    for (const table of ['summary_tasks', 'summary_results', 'summary_file_params'])
      await db.execute(`DELETE FROM ${table} WHERE fileId NOT IN (SELECT id FROM files)`);
  }
}
