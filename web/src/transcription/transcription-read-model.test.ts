import { describe, expect, it, vi } from 'vitest';
import { createDomainBuses } from '../events';
import { MemoryWindows } from '../native/testing/memory-windows';
import { createWindowStore } from '../wiring';
import { TranscriptionSettingsStore } from './settings-store';
import { transcriptionFeature } from './transcription-feature';
import { TranscriptionReadModel } from './transcription-read-model';
import type { TranscriptionSnapshot } from './transcription-port';

const flush = () => new Promise((r) => setTimeout(r, 0));
const snapshot = (status: string): TranscriptionSnapshot => ({
  taskByFileId: { 1: { id: 't', fileId: 1, mode: 'local', triggerSource: 'recordingCompleted', status: status as never, params: { mode: 'local', languageMode: 'default', model: 'm' }, progress: 0, updatedAt: 1 } },
  resultMetaByFileId: {},
  lostFileIds: [],
  localModelDownloadOrder: ['ggml-small'],
  localModelDownloadsById: { 'ggml-small': { id: 'ggml-small', name: 'n', sizeLabel: 's', description: 'd', status: 'notDownloaded', progress: 0, defaultRank: 10, source: 'download' } },
  hydratedAt: 1,
});

describe('transcription read model', () => {
  it('applies a failed event once though it arrives directly and through the mirror', async () => {
    localStorage.clear();
    const hub = new MemoryWindows();
    const main = createDomainBuses(hub.transport('main-page'));
    const setting = createDomainBuses(hub.transport('setting-main-page'));
    const store = createWindowStore([transcriptionFeature]);
    let status = 'queued';
    const port = { init: vi.fn(async () => {}), getTranscriptionSnapshot: vi.fn(async () => snapshot(status)) };
    const settings = new TranscriptionSettingsStore();
    const model = new TranscriptionReadModel(store.dispatch, port, setting, settings);
    await model.start();
    await main.transcription.startMirror();
    expect(store.getState().transcription.taskByFileId[1]!.status).toBe('queued');
    status = 'failed';
    const record = main.transcription.publish('domain:transcription-failed', {
      fileId: 1, taskId: 't', mode: 'local', status: 'failed', triggerSource: 'recordingCompleted', changedFields: ['status'], errorCode: 'nativeFailed', message: ' boom ',
    });
    await flush();
    setting.transcription.publishRecord(record);
    await flush();
    expect(port.getTranscriptionSnapshot).toHaveBeenCalledTimes(2);
    expect(store.getState().transcription.requestByFileId[1]).toEqual({ loading: false, error: 'boom' });
    expect(store.getState().transcription.taskByFileId[1]!.status).toBe('failed');
  });

  it('follows model events and makes a downloaded model the settings’ default', async () => {
    localStorage.clear();
    const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
    const store = createWindowStore([transcriptionFeature]);
    const settings = new TranscriptionSettingsStore();
    const model = new TranscriptionReadModel(store.dispatch, { init: async () => {}, getTranscriptionSnapshot: async () => snapshot('succeeded') }, buses, settings);
    await model.start();
    const publish = (type: string, status: string, version: number, progress: number, message?: string) =>
      buses.transcription.publish(type as never, { changedFields: ['localModelDownload'], localModelDownloadStatus: status, modelId: 'ggml-small', progress, message } as never, {
        aggregateId: 'transcription:model:ggml-small', version, broadcast: false,
      });
    publish('domain:local-transcription-model-download-progress', 'downloading', 2, 0.4);
    expect(store.getState().transcription.localModelDownloadsById['ggml-small']).toMatchObject({ status: 'downloading', progress: 0.4 });
    expect(store.getState().transcription.localModelDownloadRequest).toEqual({ loading: true, modelId: 'ggml-small' });
    publish('domain:local-transcription-model-download-progress', 'downloading', 1, 0.1);
    expect(store.getState().transcription.localModelDownloadsById['ggml-small']!.progress).toBe(0.4);
    publish('domain:local-transcription-model-downloaded', 'downloaded', 3, 1);
    expect(settings.getSnapshot()).toMatchObject({ defaultMode: 'local', defaultModel: 'ggml-small', realtimeTranscriptionModel: 'ggml-small' });
    buses.auth.publish('domain:auth-logged-out', {});
    expect(store.getState().transcription.taskByFileId[1]).toBeDefined();
  });

  it('keeps only the finished tasks at sign-out', async () => {
    const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
    const store = createWindowStore([transcriptionFeature]);
    const both = snapshot('succeeded');
    both.taskByFileId[2] = { ...both.taskByFileId[1]!, id: 'u', fileId: 2, status: 'transcribing' };
    const model = new TranscriptionReadModel(store.dispatch, { init: async () => {}, getTranscriptionSnapshot: async () => both }, buses, new TranscriptionSettingsStore());
    await model.start();
    buses.auth.publish('domain:auth-logged-out', {});
    expect(Object.keys(store.getState().transcription.taskByFileId)).toEqual(['1']);
  });
});
