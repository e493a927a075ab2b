// The three repository initialisations of the main window, in their order,
// each followed by the steps that features add at its end (the summary
// templates' reconciliation with the built-in set, for one).
import { initFilesSchema } from './files-schema';
import { createRepositoryInit, type RepositoryInit } from './repository-init';
import type { SqlPort } from './sql-port';
import { initSummarySchema } from './summary-schema';
import { initTranscriptionSchema } from './transcription-schema';

export const REPOSITORY_ORDER = ['files', 'transcription', 'summary'] as const;
export type RepositoryName = (typeof REPOSITORY_ORDER)[number];

export type Repositories = Record<RepositoryName, RepositoryInit>;

/** A step run last in a repository's initialisation, after its schema. */
export type RepositoryStep = (db: SqlPort) => Promise<void>;

const SCHEMAS: Record<RepositoryName, (db: SqlPort) => Promise<void>> = {
  files: initFilesSchema,
  transcription: initTranscriptionSchema,
  summary: initSummarySchema,
};

export function createRepositories(db: SqlPort, lastSteps: Partial<Record<RepositoryName, readonly RepositoryStep[]>> = {}): Repositories {
  const init = (name: RepositoryName) =>
    createRepositoryInit(name, async () => {
      await SCHEMAS[name](db);
      for (const step of lastSteps[name] ?? []) await step(db);
    });
  return { files: init('files'), transcription: init('transcription'), summary: init('summary') };
}
