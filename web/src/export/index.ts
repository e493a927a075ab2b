// Exports of a file's transcript, summary or recording: the service, the
// proposed file names, the contents and their errors.
export { exportFeature } from './export-feature';
export {
  createExportService,
  type ExportAvailability,
  type ExportOptions,
  type ExportPlatform,
  type ExportResult,
  type ExportService,
  type ExportSources,
  type ExportTranscript,
} from './export-service';
export { buildExportFileName, extensionOf, normalizeExtension, type ExportType } from './file-name';
export { ExportDocumentError, ExportFileNameError, ExportServiceError } from './errors';
export { formatClock, speakerDisplayName, summaryContent, transcriptContent, type ExportSegment } from './content';
export { markdownToDocParagraphs } from './markdown-text';
export { exportLanguageOf, exportTexts, exportWebsiteOf, type ExportWebsite } from './footer';
export { ExportDialog, formatSize, type ExportDialogFile, type ExportDialogProps } from './export-dialog';
