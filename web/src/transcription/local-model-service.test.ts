import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDomainBuses, type DomainEvent } from '../events';
import { MemoryWindows } from '../native/testing/memory-windows';
import { readLocalModelDownloads, writeLocalModelDownloads } from '../settings';
import { accountDownloadAddress } from './download-address';
import { LocalModelMissingError, LocalModelService, type ModelNative, type ModelProgress } from './local-model-service';
import { TranscriptionEventType } from './transcription-events';

let events: DomainEvent[];
let downloaded: Set<string>;
let removed: string[];
let progress: ((p: ModelProgress) => void) | undefined;
let finishDownload: ((v: { completedAt?: number } | Error) => void) | undefined;
let native: ModelNative;

function service() {
  const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
  for (const type of Object.values(TranscriptionEventType)) buses.transcription.subscribe(type, (e) => events.push(e));
  return new LocalModelService({
    bus: buses.transcription,
    native,
    platform: async () => 'linux',
    downloadAddress: async (d) => ({ url: 'https://svc.test/download_models?name=' + d.name, headers: { a: 'b' } }),
  });
}
const kinds = () => events.map((e) => e.eventType.replace('domain:local-transcription-model-', ''));
const until = async (cond: () => boolean) => {
  for (let i = 0; i < 1000 && !cond(); i++) await new Promise((r) => setTimeout(r, 1));
};

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  events = [];
  downloaded = new Set();
  removed = [];
  finishDownload = undefined;
  progress = undefined;
  native = {
    fileState: async (id) => (downloaded.has(id) ? { downloaded: true, absoluteWhisperModelPath: `/d/models/transcription/${id}/${id}.bin` } : { downloaded: false }),
    download: vi.fn(() => new Promise<{ completedAt?: number }>((resolve, reject) => (finishDownload = (v) => (v instanceof Error ? reject(v) : resolve(v))))),
    cancel: vi.fn(async () => {}),
    listenProgress: async (h) => {
      progress = h;
      return () => (progress = undefined);
    },
    runtimeResources: async () => ({ vadModelPath: '/r/vad.bin', embeddingModelPath: '/r/emb.bin' }),
    pathExists: async (p) => p !== '/r/missing.bin',
    removeAppDataTree: async (p) => void removed.push(p),
  };
});
afterEach(() => vi.restoreAllMocks());

describe('listing', () => {
  it('lists the catalog in rank order, localised', async () => {
    const rows = await service().listDownloadableLocalModels({ effectiveInterfaceLanguage: 'en' });
    expect(rows.map((r) => [r.id, r.name, r.status])).toEqual([
      ['ggml-small', 'Standard', 'notDownloaded'],
      ['ggml-large-v3-turbo', 'High Accuracy', 'notDownloaded'],
    ]);
    expect((await service().listDownloadableLocalModels())[0]!.name).toBe('标准模式');
    expect(events).toEqual([]);
  });

  it('shows a download interrupted by a restart as failed, announcing it once', async () => {
    writeLocalModelDownloads({ 'ggml-small': { status: 'downloading', progress: 0.4, updatedAt: 1 } });
    const s = service();
    const [row] = await s.listDownloadableLocalModels();
    expect(row).toMatchObject({ status: 'failed', errorMessage: 'Download was interrupted', progress: 0 });
    await s.listDownloadableLocalModels();
    expect(kinds()).toEqual(['download-failed']);
    expect(events[0]!.payload).toMatchObject({ message: 'Download was interrupted', modelId: 'ggml-small', localModelDownloadStatus: 'failed' });
  });

  it('announces a model found downloaded once, though its files give no completion time', async () => {
    downloaded.add('ggml-small');
    const s = service();
    const [first] = await s.listDownloadableLocalModels();
    // The clock has moved on before the second listing.
    await until(() => Date.now() > first!.completedAt!);
    const [second] = await s.listDownloadableLocalModels();
    expect(first).toMatchObject({ status: 'downloaded', progress: 1 });
    expect(second!.completedAt).toBe(first!.completedAt);
    expect(kinds()).toEqual(['downloaded']);
  });

  it('shows a model whose folder was deleted as not downloaded, announcing it once', async () => {
    writeLocalModelDownloads({ 'ggml-small': { status: 'downloaded', progress: 1, completedAt: 3, updatedAt: 1 } });
    const s = service();
    expect((await s.listDownloadableLocalModels())[0]!.status).toBe('notDownloaded');
    await s.listDownloadableLocalModels();
    expect(kinds()).toEqual(['removed']);
  });
});

describe('download, cancel and remove', () => {
  it('downloads with the signed address, follows progress and ends downloaded', async () => {
    const s = service();
    await s.downloadLocalModel({ modelId: ' ggml-small ' });
    await s.downloadLocalModel({ modelId: 'ggml-small' });
    await until(() => finishDownload !== undefined);
    expect(native.download).toHaveBeenCalledTimes(1);
    expect(native.download).toHaveBeenCalledWith({
      modelId: 'ggml-small', url: 'https://svc.test/download_models?name=ggml-small-nomlmodelc.zip', headers: { a: 'b' }, downloadName: 'ggml-small-nomlmodelc.zip',
    });
    progress!({ modelId: 'ggml-small', progress: 0.5 });
    progress!({ modelId: 'other', progress: 0.9 });
    expect(readLocalModelDownloads()['ggml-small']).toMatchObject({ status: 'downloading', progress: 0.5 });
    finishDownload!({ completedAt: 77 });
    await until(() => kinds().includes('downloaded'));
    expect(kinds()).toEqual(['download-started', 'download-progress', 'downloaded']);
    expect(readLocalModelDownloads()['ggml-small']).toMatchObject({ status: 'downloaded', progress: 1, completedAt: 77 });
    expect(events.map((e) => e.version)).toEqual([1, 2, 3]);
    expect(events[0]!.aggregateId).toBe('transcription:model:ggml-small');
  });

  it('records a failure with its text and a cancellation as none', async () => {
    const s = service();
    await s.downloadLocalModel({ modelId: 'ggml-small' });
    await until(() => finishDownload !== undefined);
    finishDownload!(new Error('HTTP 500'));
    await until(() => kinds().includes('download-failed'));
    expect(readLocalModelDownloads()['ggml-small']).toMatchObject({ status: 'failed', errorMessage: 'HTTP 500' });
    finishDownload = undefined;
    await s.downloadLocalModel({ modelId: 'ggml-small' });
    await until(() => finishDownload !== undefined);
    await s.cancelLocalModelDownload({ modelId: 'ggml-small' });
    finishDownload!(new Error('Model download canceled'));
    await until(() => kinds().filter((k) => k === 'download-canceled').length === 1);
    await new Promise((r) => setTimeout(r, 5));
    expect(kinds().slice(-2)).toEqual(['download-started', 'download-canceled']);
    expect(readLocalModelDownloads()['ggml-small']).toBeUndefined();
  });

  it('cancels nothing that is neither running nor stored as downloading', async () => {
    await service().cancelLocalModelDownload({ modelId: 'ggml-small' });
    expect(native.cancel).not.toHaveBeenCalled();
    expect(events).toEqual([]);
  });

  it('refuses an unknown model and removing one in use', async () => {
    const s = service();
    await expect(s.downloadLocalModel({ modelId: '../x' })).rejects.toThrow('Unknown downloadable local transcription model: ../x');
    await expect(s.removeDownloadedLocalModel({ modelId: 'ggml-small', inUseModelIds: [' ggml-small ', ''] })).rejects.toThrow('localModelInUse');
    expect(removed).toEqual([]);
    await s.removeDownloadedLocalModel({ modelId: 'ggml-small', inUseModelIds: ['ggml-large-v3-turbo'] });
    expect(removed).toEqual(['models/transcription/ggml-small']);
    expect(kinds()).toEqual(['removed']);
  });
});

describe('resolver and live model', () => {
  it('resolves a downloaded model with the runtime models', async () => {
    downloaded.add('ggml-small');
    expect(await service().resolveModel('ggml-small')).toEqual({
      whisperModelPath: '/d/models/transcription/ggml-small/ggml-small.bin', vadModelPath: '/r/vad.bin', embeddingModelPath: '/r/emb.bin', speakerPost: true, useWhisperGpu: false,
    });
  });

  it.each([
    ['an unknown id', 'x', {}, 'Unknown local transcription model: x'],
    ['a model not downloaded', 'ggml-large-v3-turbo', {}, 'Local transcription model is not downloaded: ggml-large-v3-turbo'],
    ['a missing runtime file', 'ggml-small', { segmentationModelPath: '/r/missing.bin' }, 'Local transcription bundled segmentation model file is missing: /r/missing.bin'],
  ])('refuses %s', async (_n, id, resources, message) => {
    downloaded.add('ggml-small');
    native.runtimeResources = async () => resources;
    const failed = service().resolveModel(id);
    await expect(failed).rejects.toBeInstanceOf(LocalModelMissingError);
    await expect(failed).rejects.toThrow(message);
  });

  it.each([
    ['a saved model not downloaded gets none', 'ggml-large-v3-turbo', 'ggml-small', undefined],
    ['no saved model takes the downloaded default', undefined, 'ggml-small', 'ggml-small'],
    ['no saved model and no usable default takes the first downloaded', undefined, 'ggml-large-v3-turbo', 'ggml-small'],
  ])('%s', async (_n, saved, offline, expected) => {
    downloaded.add('ggml-small');
    const r = await service().resolveRealtimeLocalModelSelection({ savedRealtimeModelId: saved, offlineDefaultModelId: offline, effectiveInterfaceLanguage: 'en' });
    expect(r?.whisperModelPath.includes(expected ?? '?')).toBe(expected !== undefined ? true : undefined);
  });
});

describe('signed model address', () => {
  it('adds type, name and nonce enciphered under the request nonce', async () => {
    const client = {
      sendWithNonce: async <R>(path: string, fn: (r: { url: string; headers: Record<string, string>; nonce: string }) => Promise<R>) =>
        fn({ url: 'https://svc.test/' + path, headers: { 'x-h': '1' }, nonce: 'N1' }),
      encrypt: async (text: string, nonce: string) => `${nonce}:${text}`,
    };
    const address = await accountDownloadAddress(client as never)({ type: 'whisper', name: 'ggml-small-nomlmodelc.zip' });
    expect(address).toEqual({
      url: 'https://svc.test/download_models?type=N1%3Awhisper&name=N1%3Aggml-small-nomlmodelc.zip&nonce=N1',
      headers: { 'x-h': '1' },
    });
  });
});
