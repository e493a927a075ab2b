// The three repository initialisations of the main window, in their order.
import { initFilesSchema } from './files-schema';
import { createRepositoryInit, type RepositoryInit } from './repository-init';
import type { SqlPort } from './sql-port';
import { initSummarySchema, type SummarySchemaSteps } from './summary-schema';
import { initTranscriptionSchema } from './transcription-schema';

export interface Repositories {
  files: RepositoryInit;
  transcription: RepositoryInit;
  summary: RepositoryInit;
}

export function createRepositories(db: SqlPort, summarySteps: SummarySchemaSteps = {}): Repositories {
  return {
    files: createRepositoryInit('files', () => initFilesSchema(db)),
    transcription: createRepositoryInit('transcription', () => initTranscriptionSchema(db)),
    summary: createRepositoryInit('summary', () => initSummarySchema(db, summarySteps)),
  };
}

export const REPOSITORY_ORDER = ['files', 'transcription', 'summary'] as const;
