// The transcription domain's part in a window: its command port (the
// service in main-page, the window-bridge proxy elsewhere), the settings
// store, and the read model with the "transcription" slice; in main-page
// the local AI queue, the engine and audio adapters, the cloud branch over
// the cloud module's adapter, the handlers, the clean-up of deleted files
// and the start-up repair.
import { AccountClient, nativeAccountLog } from '../account';
import { FileEventType, createNativeAppDataFiles } from '../files';
import { errorText, logWarn } from '../native';
import type { FeatureDescriptor, StartupContext } from '../wiring';
import { CachedAudioFormatAdapter } from './audio-format-adapter';
import { sweepDeletedFiles } from './deleted-file-sweep';
import { cloudStepsApi } from './cloud-steps-adapter';
import { accountDownloadAddress } from './download-address';
import { isSupportedLanguage } from './languages';
import { LocalAiQueue, type LocalAiQueuePort } from './local-ai-queue';
import { LocalModelService } from './local-model-service';
import { VantorNativeAdapter } from './native-adapter';
import { TranscriptionResultsRepository } from './results-repository';
import { TranscriptionSettingsStore } from './settings-store';
import { TranscriptionTasksRepository } from './tasks-repository';
import { registerTranscriptionHandlers } from './transcription-handlers';
import type { TranscriptionCommandPort } from './transcription-port';
import { TranscriptionCommandProxy } from './transcription-proxy';
import { TranscriptionReadModel } from './transcription-read-model';
import { LocalTranscriptionService } from './transcription-service';
import { transcriptionSlice, type TranscriptionState } from './transcription-slice';

declare module '../wiring' {
  interface WindowPorts {
    transcriptionCommandPort?: TranscriptionCommandPort;
    transcriptionSettings?: TranscriptionSettingsStore;
  }
  interface WindowState {
    transcription: TranscriptionState;
  }
  interface StartupContext {
    // main-page: the one local AI queue the local AI services share.
    localAiQueue?: LocalAiQueuePort;
    transcriptionReadModel?: TranscriptionReadModel;
  }
}

interface MainParts {
  service: LocalTranscriptionService;
  models: LocalModelService;
}
const mainParts = new WeakMap<StartupContext, MainParts>();

function createMainService(ctx: StartupContext): MainParts {
  if (!ctx.db || !ctx.repositories) throw new Error('transcription: the repositories are not initialised');
  const client = ctx.ports.accountClient;
  const models = new LocalModelService({
    bus: ctx.buses.transcription,
    ...(client instanceof AccountClient ? { downloadAddress: accountDownloadAddress(client) } : {}),
  });
  const service = new LocalTranscriptionService({
    tasks: new TranscriptionTasksRepository(ctx.db, ctx.repositories.transcription),
    results: new TranscriptionResultsRepository(ctx.db, ctx.repositories.transcription),
    models,
    bus: ctx.buses.transcription,
    currentUserId: () => ctx.ports.authSessionPort?.currentUserId(),
  });
  return { service, models };
}

function readModelOf(ctx: StartupContext): TranscriptionReadModel {
  if (!ctx.transcriptionReadModel) {
    const port = ctx.ports.transcriptionCommandPort;
    if (!port || !ctx.ports.transcriptionSettings) throw new Error('transcription: the window has no transcription port');
    ctx.transcriptionReadModel = new TranscriptionReadModel(ctx.store.dispatch, port, ctx.buses, ctx.ports.transcriptionSettings);
  }
  return ctx.transcriptionReadModel;
}

export const transcriptionFeature: FeatureDescriptor = {
  name: 'transcription',
  slices: [transcriptionSlice],
  // File ids are given again after a delete: what files that are gone left
  // behind must not reach a new file of the same id.
  repositorySteps: {
    transcription: async (db) => {
      const audio = new CachedAudioFormatAdapter(createNativeAppDataFiles());
      await sweepDeletedFiles(db, (fileId) => audio.deleteCacheForFile(fileId));
    },
  },
  steps: {
    ports(ctx) {
      ctx.ports.transcriptionSettings = new TranscriptionSettingsStore();
      if (!ctx.isMain) {
        ctx.ports.transcriptionCommandPort = new TranscriptionCommandProxy(ctx.bridge);
      } else {
        const parts = createMainService(ctx);
        mainParts.set(ctx, parts);
        ctx.ports.transcriptionCommandPort = parts.service;
        ctx.ports.transcriptionService = parts.service;
      }
      // The library search's transcript reads.
      ctx.ports.transcriptSearch = ctx.ports.transcriptionCommandPort;
    },
    async services(ctx) {
      const parts = mainParts.get(ctx)!;
      ctx.localAiQueue ??= new LocalAiQueue();
      const data = createNativeAppDataFiles();
      // The cloud module's adapter, made for the languages this feature owns.
      const cloudApiFor = ctx.ports.cloudTranscriptionApiFor;
      await parts.service.init({
        fileCapability: ctx.ports.fileCapability,
        localAiQueuePort: ctx.localAiQueue,
        audioFormatAdapter: new CachedAudioFormatAdapter(data),
        nativeAdapter: new VantorNativeAdapter({ models: parts.models, dataDir: () => data.dataDir() }),
        ...(cloudApiFor ? { cloudApi: cloudStepsApi(cloudApiFor(isSupportedLanguage), { files: data, log: nativeAccountLog }) } : {}),
      });
      ctx.buses.file.subscribe(FileEventType.DELETED, (e) => {
        parts.service.deleteForFile(Number(e.payload?.fileId)).catch((err) => {
          logWarn('[transcription] file delete cleanup failed: ' + errorText(err));
        });
      });
    },
    handlers: (ctx) => registerTranscriptionHandlers(ctx.handlers, ctx.ports.transcriptionCommandPort!),
    readModels: async (ctx) => void (await readModelOf(ctx).start({ hydrateReadModel: false })),
    async runtime(ctx) {
      await mainParts.get(ctx)!.service.hydrateRuntime({ authRecovery: ctx.authRecovery });
    },
    loads: (ctx) => readModelOf(ctx).hydrate(),
  },
};
