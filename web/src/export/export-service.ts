// Runs an export: loads what it needs, builds the content and the file name,
// asks for the destination with the system's save dialog and writes the
// file there. An audio export copies the recording natively.
//
// Guaranteed: a cancelled save dialog gives "cancelled" and writes nothing;
// every other failure is thrown (ExportFileNameError, ExportDocumentError,
// ExportServiceError or the write's own error).
// Thread rule: a page has one thread.
import { buildDocx } from '../docx';
import { resolveAudioPath } from '../files';
import { summaryContent, transcriptContent, type ExportSegment, type SummaryFormat, type TranscriptExportOptions } from './content';
import { ExportServiceError } from './errors';
import { buildExportFileName, extensionOf } from './file-name';
import type { ExportWebsite } from './footer';

export type ExportOptions =
  | ({ exportType: 'transcript'; format: 'docx' | 'txt' } & TranscriptExportOptions)
  | { exportType: 'summary'; format: SummaryFormat }
  | { exportType: 'audio'; format?: string };

export interface ExportResult {
  status: 'completed' | 'cancelled';
}

export interface ExportAvailability {
  transcript: boolean;
  summary: boolean;
  audio: boolean;
}

export interface ExportTranscript {
  segments: readonly ExportSegment[];
  speakerAliases?: Readonly<Record<string, string>>;
}

/** Where an export's content comes from: the library's file meta, the
 *  transcript and the summary, each owned by its own feature. */
export interface ExportSources {
  loadFileMeta(fileId: number): Promise<{ title: string; url: string } | undefined>;
  loadTranscript(fileId: number): Promise<ExportTranscript | undefined>;
  loadSummaryMarkdown(fileId: number): Promise<string | undefined>;
}

/** The window shell's part: the save dialog, the writes, the data folder. */
export interface ExportPlatform {
  saveDialog(options: { defaultPath: string; filters: Array<{ name: string; extensions: string[] }> }): Promise<string | null>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  copyAppDataFile(relativePath: string, path: string): Promise<void>;
  appDataFileExists(relativePath: string): Promise<boolean>;
}

export interface ExportServiceDeps {
  sources: ExportSources;
  platform: ExportPlatform;
  website: ExportWebsite;
  // The analytics event of a completed export.
  logCompleted(properties: { export_type: string; export_format: string }): void;
  // A failed export's line for the log (the dialog shows only a toast).
  logFailed(line: string): void;
}

// fixed-text: the save dialog's filter names are format names, the same in
// every language.
const FILTER_NAMES: Record<string, string> = { docx: 'Microsoft Word', md: 'Markdown', txt: 'Plain Text' };
const AUDIO_FILTER = 'Audio';

const hasText = (t: ExportTranscript | undefined) => !!t?.segments.some((s) => s.text.trim());

function audioPathOf(url: string): string | undefined {
  try {
    return resolveAudioPath(url);
  } catch {
    return undefined;
  }
}

export function createExportService(deps: ExportServiceDeps) {
  const { sources, platform } = deps;

  async function save(
    name: string,
    extension: string,
    filter: string,
    write: (path: string) => Promise<void>,
    exportType: string,
  ): Promise<ExportResult> {
    const path = await platform.saveDialog({ defaultPath: name, filters: [{ name: filter, extensions: [extension] }] });
    if (!path) return { status: 'cancelled' };
    await write(path);
    deps.logCompleted({ export_type: exportType, export_format: extension === 'md' ? 'markdown' : extension });
    return { status: 'completed' };
  }

  async function exportFile(input: { fileId: number; language: string; options: ExportOptions }): Promise<ExportResult> {
    try {
      return await exportOnce(input);
    } catch (error) {
      const { fileId, options } = input;
      const reason = error instanceof Error ? error.message : String(error);
      deps.logFailed(`[export] failed fileId=${fileId} exportType=${options.exportType} format=${options.format ?? ''} error=${reason}`);
      throw error;
    }
  }

  async function exportOnce(input: { fileId: number; language: string; options: ExportOptions }): Promise<ExportResult> {
    const { fileId, language, options } = input;
    const meta = await sources.loadFileMeta(fileId);
    if (!meta) throw new ExportServiceError('Export file meta is unavailable');
    const encoder = new TextEncoder();
    switch (options.exportType) {
      case 'transcript': {
        const transcript = await sources.loadTranscript(fileId);
        if (!transcript || !hasText(transcript)) throw new ExportServiceError('Transcript export content is unavailable');
        const content = transcriptContent({ ...transcript, options, language, website: deps.website });
        const name = buildExportFileName({ title: meta.title, extension: options.format, exportType: 'transcript', language });
        const bytes = options.format === 'docx' ? buildDocx(content.paragraphs) : encoder.encode(content.text);
        return save(name, options.format, FILTER_NAMES[options.format]!, (path) => platform.writeFile(path, bytes), 'transcript');
      }
      case 'summary': {
        const markdown = (await sources.loadSummaryMarkdown(fileId)) ?? '';
        if (!markdown.trim()) throw new ExportServiceError('Summary export content is unavailable');
        const content = summaryContent({ markdown, format: options.format, language, website: deps.website });
        const name = buildExportFileName({ title: meta.title, extension: options.format, exportType: 'summary', language });
        const bytes = content.format === 'docx' ? buildDocx(content.paragraphs) : encoder.encode(content.text);
        return save(name, options.format, FILTER_NAMES[options.format]!, (path) => platform.writeFile(path, bytes), 'summary');
      }
      case 'audio': {
        const relative = audioPathOf(meta.url);
        // Refused before the save dialog: no path is asked for a copy that cannot be made.
        if (!relative) throw new ExportServiceError('Export file meta is unavailable');
        const extension = extensionOf(relative) ?? extensionOf(meta.url) ?? extensionOf(meta.title) ?? options.format ?? 'wav';
        const name = buildExportFileName({ title: meta.title, extension, exportType: 'audio', language });
        return save(name, extension, AUDIO_FILTER, (path) => platform.copyAppDataFile(relative, path), 'audio');
      }
    }
  }

  async function loadExportAvailability(fileId: number): Promise<ExportAvailability> {
    const none = { transcript: false, summary: false, audio: false };
    const meta = await sources.loadFileMeta(fileId).catch(() => undefined);
    if (!meta) return none;
    const relative = audioPathOf(meta.url);
    const [transcript, summary, audio] = await Promise.all([
      sources.loadTranscript(fileId).then(hasText, () => false),
      sources.loadSummaryMarkdown(fileId).then((m) => !!m?.trim(), () => false),
      relative ? platform.appDataFileExists(relative).catch(() => false) : Promise.resolve(false),
    ]);
    return { transcript, summary, audio };
  }

  return { exportFile, loadExportAvailability };
}

export type ExportService = ReturnType<typeof createExportService>;
