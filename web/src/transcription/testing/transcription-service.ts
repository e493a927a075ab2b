// The transcription service over a real database without an engine (no
// model is downloaded), and its results repository to seed transcripts,
// for the tests of the features that build on it.
import type { RepositoryInit, SqlPort } from '../../db';
import type { DomainBuses } from '../../events';
import { sweepDeletedFiles } from '../deleted-file-sweep';
import { LocalModelService, type ModelNative } from '../local-model-service';
import { TranscriptionResultsRepository } from '../results-repository';
import { normalizeSegments, transcriptStats, type Segment } from '../segments';
import { TranscriptionTasksRepository } from '../tasks-repository';
import { LocalTranscriptionService } from '../transcription-service';
import type { TranscriptionParams } from '../types';

const noModels: ModelNative = {
  fileState: async () => ({ downloaded: false }),
  download: async () => ({}),
  cancel: async () => {},
  listenProgress: async () => () => {},
  runtimeResources: async () => ({}),
  pathExists: async () => true,
  removeAppDataTree: async () => {},
};

export function testTranscriptionService(db: SqlPort, init: RepositoryInit, bus: DomainBuses['transcription'], currentUserId: () => number | null) {
  const results = new TranscriptionResultsRepository(db, init);
  const service = new LocalTranscriptionService({
    tasks: new TranscriptionTasksRepository(db, init),
    results,
    models: new LocalModelService({ bus, native: noModels, platform: async () => 'linux' }),
    bus,
    currentUserId,
  });
  /** Stores a transcript for the file as a finished task would. */
  const seedTranscript = (fileId: number, segments: Array<Partial<Segment>>, params: TranscriptionParams) => {
    const normalized = normalizeSegments(segments);
    return results.replace({ fileId, taskId: 'tr-' + fileId, params, segments: normalized, speakerAliases: {}, stats: transcriptStats(normalized) });
  };
  return { service, seedTranscript };
}

/** The repository step that drops the rows of files that are gone. */
testTranscriptionService.deleteOrphans = async (db: SqlPort) => void (await sweepDeletedFiles(db, async () => {}));
