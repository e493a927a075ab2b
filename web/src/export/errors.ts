// The export's failures, each with the exact text the log shows.

export class ExportFileNameError extends Error {
  constructor(message: 'Export file extension is empty' | 'Export file name part is empty or reserved') {
    super(message);
    this.name = 'ExportFileNameError';
  }
}

export class ExportDocumentError extends Error {
  constructor(message: 'Transcript export content is empty' | 'Summary export content is empty') {
    super(message);
    this.name = 'ExportDocumentError';
  }
}

export class ExportServiceError extends Error {
  constructor(
    message:
      | 'Export file meta is unavailable'
      | 'Transcript export content is unavailable'
      | 'Summary export content is unavailable',
  ) {
    super(message);
    this.name = 'ExportServiceError';
  }
}
