// A transcription service over a real SQLite file, the real engine adapter
// over the fake shell, and a file library held in a map, for the tests.
import { createRepositories, type Repositories, type RepositoryStep } from '../../db';
import { tempDatabase, type TempDatabase } from '../../db/testing/temp-database';
import { createDomainBuses, type DomainEvent } from '../../events';
import type { AudioRef, FileCapability } from '../../files';
import { MemoryWindows } from '../../native/testing/memory-windows';
import { installFakeShell, type CommandArgs, type FakeShell } from '../../native/testing/fake-shell';
import type { AudioFormatAdapter } from '../audio-format-adapter';
import { LocalAiQueue } from '../local-ai-queue';
import { LocalModelService, type ModelNative } from '../local-model-service';
import { VantorNativeAdapter } from '../native-adapter';
import { TranscriptionResultsRepository } from '../results-repository';
import { TranscriptionTasksRepository } from '../tasks-repository';
import { TranscriptionEventType } from '../transcription-events';
import { LocalTranscriptionService, type TranscriptionRuntime } from '../transcription-service';

export type EngineAnswer = (command: string, args: CommandArgs) => unknown;

export interface ServiceFixture {
  db: TempDatabase;
  repositories: Repositories;
  service: LocalTranscriptionService;
  tasks: TranscriptionTasksRepository;
  results: TranscriptionResultsRepository;
  queue: LocalAiQueue;
  shell: FakeShell;
  files: Map<number, AudioRef>;
  downloaded: Set<string>;
  events: DomainEvent[];
  engine: { answer: EngineAnswer };
  engineCalls(): string[];
  restart(): Promise<ServiceFixture>;
  close(): void;
}

export const fileRef = (fileId: number, extra: Partial<AudioRef> = {}): AudioRef => ({
  fileId, title: 'File ' + fileId, originType: 0, size: 10, url: `audio/f${fileId}.wav`, duration: 90, ...extra,
});

export const engineReply = (segments: unknown[]) => ({ success: true, data: JSON.stringify(segments), diarization: null, error: null, errorCode: null });

export async function serviceFixture(
  reuse?: { db: TempDatabase; downloaded: Set<string>; files: Map<number, AudioRef>; steps?: RepositoryStep[] },
  runtime: Partial<TranscriptionRuntime> = {},
): Promise<ServiceFixture> {
  const db = reuse?.db ?? tempDatabase();
  const downloaded = reuse?.downloaded ?? new Set(['ggml-small']);
  const files = reuse?.files ?? new Map<number, AudioRef>();
  const engine: { answer: EngineAnswer } = { answer: () => engineReply([{ text: 'hello' }]) };
  const shell = installFakeShell({
    answer: (command, args) => {
      if (command === 'get_transcription_runtime_resources') return { punctuationModelPath: '/res/p.onnx' };
      if (command.startsWith('vantor_')) return engine.answer(command, args);
      return null;
    },
  });
  const repositories = createRepositories(db.port, { transcription: reuse?.steps ?? [] });
  for (const name of ['files', 'transcription', 'summary'] as const) await repositories[name].ensureInitialized();
  const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
  const events: DomainEvent[] = [];
  const native: ModelNative = {
    fileState: async (id) => (downloaded.has(id) ? { downloaded: true, absoluteWhisperModelPath: `/models/${id}/${id}.bin`, completedAt: 5 } : { downloaded: false }),
    download: async () => ({}),
    cancel: async () => {},
    listenProgress: async () => () => {},
    runtimeResources: async () => ({}),
    pathExists: async () => true,
    removeAppDataTree: async () => {},
  };
  const models = new LocalModelService({ bus: buses.transcription, native, platform: async () => 'linux' });
  const tasks = new TranscriptionTasksRepository(db.port, repositories.transcription);
  const results = new TranscriptionResultsRepository(db.port, repositories.transcription);
  const service = new LocalTranscriptionService({ tasks, results, models, bus: buses.transcription, currentUserId: () => 42 });
  const fileCapability: FileCapability = {
    getAudioRef: async (id) => files.get(id),
    assertFileReadable: async (id) => {
      const ref = files.get(id);
      if (!ref) throw new Error('File not readable: ' + id);
      return ref;
    },
  };
  const audioFormatAdapter: AudioFormatAdapter = {
    prepare: async ({ fileId, targetFormat }) => {
      const path = `audio/transcoded/${fileId}` + (targetFormat === 'wav' ? '.local-16k-mono.wav' : '.mp3');
      return { audioUrl: path, relativePath: path };
    },
    deleteCacheForFile: async () => {},
  };
  const queue = new LocalAiQueue();
  const nativeAdapter = new VantorNativeAdapter({ models, dataDir: async () => '/data', platform: async () => 'linux' });
  await service.init({ fileCapability, localAiQueuePort: queue, audioFormatAdapter, nativeAdapter, ...runtime });
  for (const type of Object.values(TranscriptionEventType))
    buses.transcription.subscribe(type, (e) => events.push(e));
  const fixture: ServiceFixture = {
    db, repositories, service, tasks, results, queue, shell, files, downloaded, events, engine,
    engineCalls: () => shell.calls.filter((c) => c.command.startsWith('vantor_') && c.command !== 'vantor_append_trace_log').map((c) => c.command),
    restart: async () => {
      shell.remove();
      return serviceFixture({ db, downloaded, files, steps: reuse?.steps }, runtime);
    },
    close: () => {
      shell.remove();
      db.remove();
    },
  };
  return fixture;
}

/** Waits until the condition holds, turning the event loop meanwhile. */
export async function until(cond: () => boolean | Promise<boolean>): Promise<void> {
  for (let i = 0; i < 2000; i++) {
    if (await cond()) return;
    await new Promise((r) => setTimeout(r, 1));
  }
  throw new Error('condition not reached');
}
