// The on-device models: listing the catalog with each model's download
// state (repaired against the files on disk), downloading, cancelling and
// removing through the native model commands, and resolving a model id to
// the files the engine needs (main window).
//
// Guaranteed: one download per model id at a time; a cancelled download is
// never recorded as a failure; a model's folder is removed only by its
// catalog id, so no id names a path outside "models/transcription".
// Not guaranteed: that a listing after a crash sees a download's end (it
// shows "Download was interrupted").
// Thread rule: a page has one thread.
import type { DomainBus, TranscriptionEvents } from '../events';
import {
  absolutePathExists,
  appDataExists,
  appDataRemove,
  cancelTranscriptionModelDownload,
  downloadTranscriptionModel,
  errorText,
  getTranscriptionModelFileState,
  getTranscriptionRuntimeResources,
  listenEvent,
  logInfo,
  logWarn,
} from '../native';
import {
  readLocalModelDownloads,
  writeLocalModelDownloads,
  type LocalModelDownloadState,
  type LocalModelDownloadStatus,
} from '../settings';
import { archiveFor, catalogModel, localizedText, modelsInRankOrder, type CatalogModel, type ModelDownload } from './model-catalog';
import { detectEnginePlatform, type EnginePlatform } from './platform';
import { TranscriptionEventType, type ModelEventPayload } from './transcription-events';

export class LocalModelMissingError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'LocalModelMissingError';
  }
}

export interface ModelRow {
  id: string;
  name: string;
  sizeLabel: string;
  description: string;
  status: LocalModelDownloadStatus;
  progress: number;
  errorMessage?: string;
  completedAt?: number;
  defaultRank: number;
  source: 'download';
}

export interface ModelOption {
  id: string;
  label: string;
  source: 'download';
}

export interface ResolvedModel {
  whisperModelPath: string;
  vadModelPath?: string;
  segmentationModelPath?: string;
  embeddingModelPath?: string;
  coreMlModelDir?: string;
  speakerPost: boolean;
  useWhisperGpu: boolean;
}

export interface ModelFileState {
  downloaded: boolean;
  absoluteWhisperModelPath?: string;
  absoluteCoreMlModelDir?: string;
  completedAt?: number;
}

/** The signed address of one archive and the headers that go with it. */
export interface ModelDownloadAddress {
  url: string;
  headers: Record<string, string>;
}
export type ModelDownloadAddressMaker = (download: ModelDownload) => Promise<ModelDownloadAddress>;

export interface ModelProgress {
  modelId: string;
  receivedBytes?: number;
  totalBytes?: number;
  progress: number;
}

/** What the service needs of the native side. */
export interface ModelNative {
  fileState(modelId: string): Promise<ModelFileState>;
  download(input: { modelId: string; url: string; headers: Record<string, string>; downloadName: string; archiveSha256?: string }): Promise<{ completedAt?: number }>;
  cancel(modelId: string): Promise<void>;
  listenProgress(handler: (p: ModelProgress) => void): Promise<() => void>;
  runtimeResources(): Promise<Record<string, unknown>>;
  pathExists(absolutePath: string): Promise<boolean>;
  removeAppDataTree(relativePath: string): Promise<void>;
}

const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

export const nativeModelCommands: ModelNative = {
  async fileState(modelId) {
    const s = await getTranscriptionModelFileState(modelId);
    return {
      downloaded: s?.downloaded === true,
      absoluteWhisperModelPath: text(s?.absoluteWhisperModelPath),
      absoluteCoreMlModelDir: text(s?.absoluteCoreMlModelDir),
      completedAt: num(s?.completedAt),
    };
  },
  async download(input) {
    const r = await downloadTranscriptionModel(input);
    return { completedAt: num(r?.completedAt) };
  },
  cancel: async (modelId) => void (await cancelTranscriptionModelDownload(modelId)),
  listenProgress: (handler) => listenEvent<ModelProgress>('model-download-progress', handler),
  runtimeResources: getTranscriptionRuntimeResources,
  pathExists: absolutePathExists,
  async removeAppDataTree(relativePath) {
    if (await appDataExists(relativePath)) await appDataRemove(relativePath, { recursive: true });
  },
};

export const MODELS_FOLDER = 'models/transcription';
const CANCELED = 'Model download canceled';
const INTERRUPTED = 'Download was interrupted';

export interface LocalModelServiceDeps {
  bus: DomainBus<TranscriptionEvents>;
  native?: ModelNative;
  downloadAddress?: ModelDownloadAddressMaker;
  platform?: () => Promise<EnginePlatform>;
}

type ModelEvent =
  | typeof TranscriptionEventType.MODEL_DOWNLOAD_STARTED
  | typeof TranscriptionEventType.MODEL_DOWNLOAD_PROGRESS
  | typeof TranscriptionEventType.MODEL_DOWNLOADED
  | typeof TranscriptionEventType.MODEL_DOWNLOAD_FAILED
  | typeof TranscriptionEventType.MODEL_DOWNLOAD_CANCELED
  | typeof TranscriptionEventType.MODEL_REMOVED;

const EVENT_STATUS: Record<ModelEvent, LocalModelDownloadStatus> = {
  [TranscriptionEventType.MODEL_DOWNLOAD_STARTED]: 'downloading',
  [TranscriptionEventType.MODEL_DOWNLOAD_PROGRESS]: 'downloading',
  [TranscriptionEventType.MODEL_DOWNLOADED]: 'downloaded',
  [TranscriptionEventType.MODEL_DOWNLOAD_FAILED]: 'failed',
  [TranscriptionEventType.MODEL_DOWNLOAD_CANCELED]: 'notDownloaded',
  [TranscriptionEventType.MODEL_REMOVED]: 'notDownloaded',
};

const sameState = (a: LocalModelDownloadState | undefined, b: Omit<LocalModelDownloadState, 'updatedAt'>) =>
  !!a && a.status === b.status && a.progress === b.progress && a.errorMessage === b.errorMessage && a.completedAt === b.completedAt;

export class LocalModelService {
  private readonly running = new Set<string>();
  private readonly cancelled = new Set<string>();
  private version = 0;
  private readonly native: ModelNative;

  constructor(private readonly deps: LocalModelServiceDeps) {
    this.native = deps.native ?? nativeModelCommands;
  }

  private platform(given?: EnginePlatform): Promise<EnginePlatform> {
    return given ? Promise.resolve(given) : (this.deps.platform ?? detectEnginePlatform)();
  }

  private storeState(modelId: string, state: Omit<LocalModelDownloadState, 'updatedAt'> | undefined): void {
    const all = readLocalModelDownloads();
    if (state) all[modelId] = { ...state, updatedAt: Date.now() };
    else delete all[modelId];
    writeLocalModelDownloads(all);
  }

  private publish(type: ModelEvent, modelId: string, progress: number, message?: string): void {
    const payload: ModelEventPayload = {
      changedFields: ['localModelDownload'],
      localModelDownloadStatus: EVENT_STATUS[type],
      ...(message !== undefined ? { message } : {}),
      modelId,
      progress,
    };
    this.version += 1;
    this.deps.bus.publish(type, payload, { aggregateId: 'transcription:model:' + modelId, version: this.version });
  }

  private async fileStateOf(modelId: string): Promise<ModelFileState> {
    try {
      return await this.native.fileState(modelId);
    } catch (e) {
      logWarn(`[local-model-resolver] model file state read failed modelId=${modelId} ${errorText(e)}`);
      return { downloaded: false };
    }
  }

  private checkedModel(modelId: unknown, message: string): CatalogModel {
    const id = typeof modelId === 'string' ? modelId.trim() : '';
    const model = catalogModel(id);
    if (!model) throw new Error(message + id);
    return model;
  }

  /** The stored state of a model repaired against its files; changes are
   *  stored and announced. */
  private async repairedState(model: CatalogModel): Promise<Omit<LocalModelDownloadState, 'updatedAt'> | undefined> {
    const stored = readLocalModelDownloads()[model.id];
    const file = await this.fileStateOf(model.id);
    let next: Omit<LocalModelDownloadState, 'updatedAt'> | undefined;
    let event: ModelEvent | undefined;
    if (file.downloaded) {
      const completedAt = file.completedAt ?? (stored?.status === 'downloaded' ? stored.completedAt : undefined) ?? Date.now();
      next = { status: 'downloaded', progress: 1, completedAt };
      event = TranscriptionEventType.MODEL_DOWNLOADED;
    } else if (stored?.status === 'downloading' && this.running.has(model.id)) {
      return stored;
    } else if (stored?.status === 'downloading') {
      next = { status: 'failed', errorMessage: INTERRUPTED, progress: 0 };
      event = TranscriptionEventType.MODEL_DOWNLOAD_FAILED;
    } else if (stored?.status === 'downloaded') {
      next = { status: 'notDownloaded', progress: 0 };
      event = TranscriptionEventType.MODEL_REMOVED;
    } else {
      return stored;
    }
    if (sameState(stored, next)) return stored;
    this.storeState(model.id, next);
    this.publish(event, model.id, next.progress ?? 0, next.errorMessage);
    return next;
  }

  async listDownloadableLocalModels(input: { effectiveInterfaceLanguage?: string } = {}): Promise<ModelRow[]> {
    const platform = await this.platform();
    const rows: ModelRow[] = [];
    for (const model of modelsInRankOrder(platform)) {
      const state = await this.repairedState(model);
      rows.push({
        id: model.id,
        name: localizedText(model.name, input.effectiveInterfaceLanguage),
        sizeLabel: model.sizeLabel,
        description: localizedText(model.description, input.effectiveInterfaceLanguage),
        status: state?.status ?? 'notDownloaded',
        progress: state?.progress ?? 0,
        ...(state?.errorMessage !== undefined ? { errorMessage: state.errorMessage } : {}),
        ...(state?.completedAt !== undefined ? { completedAt: state.completedAt } : {}),
        defaultRank: model.defaultRank,
        source: 'download',
      });
    }
    return rows;
  }

  async listDownloadedLocalModelOptions(input: { effectiveInterfaceLanguage?: string } = {}): Promise<ModelOption[]> {
    return (await this.listDownloadableLocalModels(input))
      .filter((r) => r.status === 'downloaded')
      .map((r) => ({ id: r.id, label: r.name, source: r.source }));
  }

  listAvailableLocalModelOptions(input: { effectiveInterfaceLanguage?: string } = {}): Promise<ModelOption[]> {
    return this.listDownloadedLocalModelOptions(input);
  }

  async isDownloadedModelId(modelId: string): Promise<boolean> {
    if (!catalogModel(modelId)) return false;
    return (await this.fileStateOf(modelId)).downloaded;
  }

  async downloadLocalModel(input: { modelId: string }): Promise<void> {
    const model = this.checkedModel(input?.modelId, 'Unknown downloadable local transcription model: ');
    if (this.running.has(model.id)) return;
    this.running.add(model.id);
    this.storeState(model.id, { status: 'downloading', progress: 0 });
    this.publish(TranscriptionEventType.MODEL_DOWNLOAD_STARTED, model.id, 0);
    void this.transfer(model);
  }

  private async transfer(model: CatalogModel): Promise<void> {
    const id = model.id;
    let stopListening: (() => void) | undefined;
    try {
      stopListening = await this.native.listenProgress((p) => {
        if (p?.modelId !== id || this.cancelled.has(id)) return;
        const progress = Math.min(1, Math.max(0, Number(p.progress) || 0));
        this.storeState(id, { status: 'downloading', progress });
        this.publish(TranscriptionEventType.MODEL_DOWNLOAD_PROGRESS, id, progress);
      });
      if (this.cancelled.has(id)) throw new Error(CANCELED);
      if (!this.deps.downloadAddress) throw new Error('Model download address is not available');
      const download = archiveFor(model, await this.platform());
      const address = await this.deps.downloadAddress(download);
      if (this.cancelled.has(id)) throw new Error(CANCELED);
      const reply = await this.native.download({
        modelId: id,
        url: address.url,
        headers: address.headers,
        downloadName: download.name,
        ...(model.archiveSha256 ? { archiveSha256: model.archiveSha256 } : {}),
      });
      if (this.cancelled.has(id)) {
        await this.native.removeAppDataTree(MODELS_FOLDER + '/' + id);
        throw new Error(CANCELED);
      }
      this.storeState(id, { status: 'downloaded', progress: 1, completedAt: reply.completedAt ?? Date.now() });
      this.publish(TranscriptionEventType.MODEL_DOWNLOADED, id, 1);
      logInfo(`[local-model] downloaded modelId=${id}`);
    } catch (e) {
      const message = errorText(e);
      if (this.cancelled.has(id)) {
        // The cancel operation has cleaned up and announced it.
      } else if (message.includes(CANCELED)) {
        this.storeState(id, undefined);
        this.publish(TranscriptionEventType.MODEL_DOWNLOAD_CANCELED, id, 0);
      } else {
        this.storeState(id, { status: 'failed', errorMessage: message, progress: 0 });
        this.publish(TranscriptionEventType.MODEL_DOWNLOAD_FAILED, id, 0, message);
      }
    } finally {
      stopListening?.();
      this.running.delete(id);
      this.cancelled.delete(id);
    }
  }

  async cancelLocalModelDownload(input: { modelId: string }): Promise<void> {
    const model = this.checkedModel(input?.modelId, 'Unknown downloadable local transcription model: ');
    const id = model.id;
    const isRunning = this.running.has(id);
    if (!isRunning && readLocalModelDownloads()[id]?.status !== 'downloading') return;
    if (isRunning) this.cancelled.add(id);
    try {
      await this.native.cancel(id);
    } catch (e) {
      this.cancelled.delete(id);
      throw e;
    }
    this.storeState(id, undefined);
    this.publish(TranscriptionEventType.MODEL_DOWNLOAD_CANCELED, id, 0);
  }

  async removeDownloadedLocalModel(input: { modelId: string; inUseModelIds?: readonly string[] }): Promise<void> {
    const model = this.checkedModel(input?.modelId, 'Unknown downloadable local transcription model: ');
    const inUse = (input.inUseModelIds ?? []).map((m) => (typeof m === 'string' ? m.trim() : '')).filter((m) => m !== '');
    if (inUse.includes(model.id)) throw new Error('localModelInUse');
    await this.native.removeAppDataTree(MODELS_FOLDER + '/' + model.id);
    this.storeState(model.id, undefined);
    this.publish(TranscriptionEventType.MODEL_REMOVED, model.id, 0);
  }

  /** The files of a downloaded model and of the runtime models installed
   *  with the program. */
  async resolveModel(modelId: string, givenPlatform?: EnginePlatform): Promise<ResolvedModel> {
    const id = (modelId ?? '').trim();
    const platform = await this.platform(givenPlatform);
    if (!catalogModel(id)) throw new LocalModelMissingError('Unknown local transcription model: ' + id);
    const file = await this.fileStateOf(id);
    if (!file.downloaded || !file.absoluteWhisperModelPath?.startsWith('/'))
      throw new LocalModelMissingError('Local transcription model is not downloaded: ' + id);
    const resources = await this.native.runtimeResources();
    const checked: Partial<ResolvedModel> = {};
    const runtime: Array<[keyof ResolvedModel, string]> = [
      ['embeddingModelPath', 'bundled embedding model'],
      ['segmentationModelPath', 'bundled segmentation model'],
      ['vadModelPath', 'bundled VAD model'],
    ];
    for (const [key, label] of runtime) {
      const path = text(resources?.[key]);
      if (path === undefined) continue;
      let present = false;
      try {
        present = await this.native.pathExists(path);
      } catch {
        present = false;
      }
      if (!present) throw new LocalModelMissingError('Local transcription ' + label + ' file is missing: ' + path);
      (checked as Record<string, string>)[key] = path;
    }
    const resolved: ResolvedModel = {
      whisperModelPath: file.absoluteWhisperModelPath,
      ...(checked.vadModelPath ? { vadModelPath: checked.vadModelPath } : {}),
      ...(checked.segmentationModelPath ? { segmentationModelPath: checked.segmentationModelPath } : {}),
      ...(checked.embeddingModelPath ? { embeddingModelPath: checked.embeddingModelPath } : {}),
      ...(file.absoluteCoreMlModelDir ? { coreMlModelDir: file.absoluteCoreMlModelDir } : {}),
      speakerPost: true,
      useWhisperGpu: platform === 'macos' && !!file.absoluteCoreMlModelDir,
    };
    logInfo(
      `[local-model-resolver] resolved source=downloaded platform=${platform} modelId=${id} whisperModelPath=${resolved.whisperModelPath} vadModelPath=${resolved.vadModelPath ?? ''} segmentationModelPath=${resolved.segmentationModelPath ?? ''} embeddingModelPath=${resolved.embeddingModelPath ?? ''} coreMlModelDir=${resolved.coreMlModelDir ?? ''} speakerPost=${resolved.speakerPost} useWhisperGpu=${resolved.useWhisperGpu}`,
    );
    return resolved;
  }

  async resolveRealtimeLocalModel(
    modelId: string,
    platform?: EnginePlatform,
    input: { effectiveInterfaceLanguage?: string } = {},
  ): Promise<ResolvedModel | undefined> {
    const id = (modelId ?? '').trim();
    if (id === '') return undefined;
    const options = await this.listDownloadedLocalModelOptions(input);
    if (!options.some((o) => o.id === id)) return undefined;
    return this.resolveModel(id, platform);
  }

  async resolveRealtimeLocalModelSelection(input: {
    savedRealtimeModelId?: string;
    offlineDefaultModelId?: string;
    effectiveInterfaceLanguage?: string;
    platform?: EnginePlatform;
  }): Promise<ResolvedModel | undefined> {
    const saved = (input.savedRealtimeModelId ?? '').trim();
    const options = await this.listDownloadedLocalModelOptions(input);
    const downloaded = (id: string) => options.some((o) => o.id === id);
    let chosen: string | undefined;
    if (saved !== '') chosen = downloaded(saved) ? saved : undefined;
    else {
      const offline = (input.offlineDefaultModelId ?? '').trim();
      chosen = offline !== '' && downloaded(offline) ? offline : options[0]?.id;
    }
    return chosen ? this.resolveModel(chosen, input.platform) : undefined;
  }
}
