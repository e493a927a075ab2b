// What the search's result cards need of a library list item, the versions
// included, so a full text is read for the version listed.
import type { FileListItem } from '../../readmodels';
import type { SearchListItem } from '../../search';

export const searchItemOf = (item: FileListItem): SearchListItem => ({
  fileId: item.file.id,
  title: item.file.title,
  transcriptPreview: item.transcription.preview,
  summaryPreview: item.summary.preview,
  transcriptionStatus: item.transcription.status,
  hasTranscriptText: item.transcription.charCount > 0,
  hasSummaryText: item.summary.charCount > 0,
  transcriptVersion: item.transcription.version,
  summaryVersion: item.summary.version,
});
