import { describe, expect, it, vi } from 'vitest';
import { createDomainBuses } from '../../events';
import type { FileCommandPort, FileRecord } from '../../files';
import { MemoryWindows } from '../../native/testing/memory-windows';
import { createWindowStore } from '../../wiring';
import { fileListFeature } from './file-list-feature';
import { FileListReadModel } from './file-list-read-model';
import { guideProjectionOf, projectFileListItem, summaryStatusOf, transcriptionStatusOf } from './projection';
import { HOME_NAV_FAVORITE, selectVisibleFileList } from './select-visible';
import type { GuideState } from './snapshots';
import { hydrateFileList, setFileListSortOption } from './transfer-slice';

const file = (id: number, extra: Partial<FileRecord> = {}): FileRecord => ({
  id, title: 'f' + id, titleModifiedByUser: false, originType: 0, favorite: 0, size: 0, url: 'u', duration: 1,
  isGuidePreset: false, createTime: id * 10, updateTime: id * 10, ...extra,
});
const flush = () => new Promise((r) => setTimeout(r, 0));
const createAppStore = () => createWindowStore([fileListFeature]);

describe('transcription status of an item', () => {
  it.each([
    ['queued', { status: 'queued' }, undefined, 'queued'],
    ['submitting', { status: 'submitting' }, { segmentCount: 3 }, 'submitting'],
    ['processing', { status: 'processing' }, undefined, 'processing'],
    ['transcribing', { status: 'transcribing' }, undefined, 'transcribing'],
    ['an empty task over a result', { status: 'empty' }, { segmentCount: 3 }, 'empty'],
    ['a failed task over an older result with segments', { status: 'failed' }, { segmentCount: 2 }, 'succeeded'],
    ['a result without segments', undefined, { segmentCount: 0 }, 'empty'],
    ['a succeeded task without a result', { status: 'succeeded' }, undefined, 'succeeded'],
    ['a lost task', { status: 'lost' }, undefined, 'lost'],
    ['a failed task alone', { status: 'failed' }, undefined, 'idle'],
    ['a cancelled task alone', { status: 'cancelled' }, undefined, 'idle'],
    ['nothing', undefined, undefined, 'idle'],
  ])('%s', (_n, task, result, expected) => {
    expect(transcriptionStatusOf(task, result)).toBe(expected);
  });
});

describe('summary status of an item', () => {
  it.each([
    ['queued', { status: 'queued' }, undefined, 'queued'],
    ['summarizing', { status: 'summarizing' }, { charCount: 9 }, 'processing'],
    ['succeeded', { status: 'succeeded' }, undefined, 'succeeded'],
    ['a failed task after an earlier summary with text', { status: 'failed' }, { charCount: 12 }, 'succeeded'],
    ['failed', { status: 'failed' }, undefined, 'failed'],
    ['empty', { status: 'empty' }, { charCount: 0 }, 'failed'],
    ['modelMissing', { status: 'modelMissing' }, undefined, 'failed'],
    ['cancelled', { status: 'cancelled' }, undefined, 'idle'],
    ['nothing', undefined, undefined, 'idle'],
  ])('%s', (_n, task, result, expected) => {
    expect(summaryStatusOf(task, result)).toBe(expected);
  });
});

describe('guide projection', () => {
  const base: GuideState = {
    hasGeneratedPresetFile: true, presetFileId: 5, homeGuideClicked: false, presetTranscriptCompleted: false,
    summaryTabClicked: false, presetSummaryCompleted: false,
  };
  it.each([
    ['nothing done', {}, 'homePending'],
    ['home guide clicked', { homeGuideClicked: true }, 'transcriptReady'],
    ['transcript done', { homeGuideClicked: true, presetTranscriptCompleted: true }, 'summaryTabReady'],
    ['summary tab clicked', { presetTranscriptCompleted: true, summaryTabClicked: true }, 'summaryReady'],
    ['summary done', { presetTranscriptCompleted: true, presetSummaryCompleted: true }, 'completed'],
  ])('%s gives %s', (_n, change, step) => {
    expect(guideProjectionOf(file(5, { isGuidePreset: true }), { ...base, ...change })?.guideStep).toBe(step);
  });

  it('is present only for the marked sample file with the stored id', () => {
    expect(guideProjectionOf(file(5), base)).toBeUndefined();
    expect(guideProjectionOf(file(6, { isGuidePreset: true }), base)).toBeUndefined();
    expect(guideProjectionOf(file(5, { isGuidePreset: true }), undefined)).toBeUndefined();
  });

  it('fills preview, counts and versions from the result summaries', () => {
    const item = projectFileListItem(
      file(2),
      { taskByFileId: {}, resultMetaByFileId: { 2: { preview: 'hi', charCount: 2, segmentCount: 1, resultVersion: 3 } } },
      { taskByFileId: {}, resultMetaByFileId: {} },
      undefined,
    );
    expect(item).toEqual({
      file: file(2),
      transcription: { status: 'succeeded', preview: 'hi', charCount: 2, segmentCount: 1, version: 3 },
      summary: { status: 'idle', preview: '', charCount: 0, version: 0 },
    });
  });
});

describe('visible file list', () => {
  const stateWith = (files: FileRecord[], field: 'createTime' | 'size', order: 'ASC' | 'DESC') => {
    const store = createAppStore();
    const empty = { taskByFileId: {}, resultMetaByFileId: {} };
    store.dispatch(hydrateFileList({ items: files.map((f) => projectFileListItem(f, empty, empty, undefined)), sortOption: { field, order } }));
    return store.getState();
  };
  const ids = (list: { file: { id: number } }[]) => list.map((i) => i.file.id);

  it('orders equal sizes newest first, then by higher id', () => {
    const s = stateWith(
      [file(1, { size: 5, createTime: 100 }), file(2, { size: 5, createTime: 300 }), file(3, { size: 1 }), file(4, { size: 5, createTime: 300 })],
      'size',
      'ASC',
    );
    expect(ids(selectVisibleFileList(s, 'all'))).toEqual([3, 4, 2, 1]);
  });

  it('orders by creation time in both directions with ties by higher id', () => {
    const files = [file(1, { createTime: 5 }), file(2, { createTime: 9 }), file(3, { createTime: 5 })];
    expect(ids(selectVisibleFileList(stateWith(files, 'createTime', 'DESC'), 'all'))).toEqual([2, 3, 1]);
    expect(ids(selectVisibleFileList(stateWith(files, 'createTime', 'ASC'), 'all'))).toEqual([3, 1, 2]);
  });

  it('keeps only favourites for the favourite navigation and only the given ids for a search', () => {
    const s = stateWith([file(1, { favorite: 1 }), file(2), file(3, { favorite: 1 })], 'createTime', 'DESC');
    expect(ids(selectVisibleFileList(s, HOME_NAV_FAVORITE))).toEqual([3, 1]);
    expect(ids(selectVisibleFileList(s, 'all', [2, 3]))).toEqual([3, 2]);
  });
});

// A file port over a map, answering loads when told to.
function fakeFiles(initial: FileRecord[]) {
  const rows = new Map(initial.map((f) => [f.id, f]));
  const gates: Array<() => void> = [];
  let holdLoads = false;
  const port = {
    hydrateForDevice: () =>
      new Promise((resolve) => {
        const answer = { items: [...rows.values()].map((f) => ({ ...f })), sortOption: { field: 'createTime', order: 'DESC' } };
        if (holdLoads) gates.push(() => resolve(answer));
        else resolve(answer);
      }),
    loadFileMeta: (id: number) =>
      new Promise((resolve) => {
        const answer = { ...rows.get(id) } as FileRecord;
        const done = () => resolve(rows.has(id) ? answer : undefined);
        if (holdLoads) gates.push(done);
        else done();
      }),
  } as unknown as FileCommandPort;
  return { rows, port, gates, hold: (v: boolean) => (holdLoads = v) };
}

describe('file list read model', () => {
  it('loads the list and follows file events, each applied once', async () => {
    const hub = new MemoryWindows();
    const buses = createDomainBuses(hub.transport('main-page'));
    const store = createAppStore();
    const files = fakeFiles([file(1)]);
    const model = new FileListReadModel(store.dispatch, { fileCommandPort: files.port }, buses);
    await model.start();
    await model.start(); // a second start registers nothing twice
    expect(store.getState().transfer.isFileListHydrated).toBe(true);
    files.rows.set(2, file(2));
    const created = buses.file.publish('domain:file-created', { fileId: 2, changedFields: ['created'] }, { broadcast: false });
    buses.file.publishRecord(created);
    await flush();
    expect(store.getState().transfer.fileListItems.map((i) => i.file.id)).toEqual([2, 1]);
    files.rows.set(2, file(2, { title: 'renamed' }));
    buses.file.publish('domain:file-renamed', { fileId: 2, changedFields: ['title'] }, { version: created.version + 1, broadcast: false });
    await flush();
    expect(store.getState().transfer.fileListItems[0]!.file.title).toBe('renamed');
    // An older version of the same aggregate is ignored.
    files.rows.set(2, file(2, { title: 'stale' }));
    buses.file.publish('domain:file-renamed', { fileId: 2, changedFields: ['title'] }, { version: created.version, eventId: 'older', broadcast: false });
    buses.file.publish('domain:file-renamed', { fileId: 2, changedFields: ['title'] }, { version: created.version - 1, broadcast: false });
    await flush();
    expect(store.getState().transfer.fileListItems[0]!.file.title).toBe('renamed');
    buses.file.publish('domain:file-params-changed', { sortOption: { field: 'size', order: 'ASC' }, changedFields: ['sortOption'] }, { broadcast: false });
    expect(store.getState().transfer.fileListSortOption).toEqual({ field: 'size', order: 'ASC' });
    buses.file.publish('domain:file-deleted', { fileId: 2, changedFields: ['deleted'] }, { broadcast: false });
    expect(store.getState().transfer.fileListItems.map((i) => i.file.id)).toEqual([1]);
  });

  it('hands a load to the store frozen whole, and a later change of one item still applies', async () => {
    const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
    const store = createAppStore();
    const seen: unknown[] = [];
    const files = fakeFiles([file(1), file(2)]);
    const model = new FileListReadModel((action) => (seen.push(action), store.dispatch(action)), { fileCommandPort: files.port }, buses);
    await model.start();
    const load = seen.find((a) => (a as { type: string }).type === 'transfer/hydrateFileList') as { payload: { items: Array<{ file: object }> } };
    expect(load.payload.items).toHaveLength(2);
    for (const item of load.payload.items) expect([Object.isFrozen(item), Object.isFrozen(item.file)]).toEqual([true, true]);
    files.rows.set(1, file(1, { title: 'renamed' }));
    expect(await model.project(1)).toBe(true);
    expect(store.getState().transfer.fileListItems.find((i) => i.file.id === 1)!.file.title).toBe('renamed');
  });

  it('lets only the latest started projection of a file write its item', async () => {
    const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
    const store = createAppStore();
    const files = fakeFiles([file(1)]);
    const model = new FileListReadModel(store.dispatch, { fileCommandPort: files.port }, buses);
    await model.start();
    files.hold(true);
    files.rows.set(1, file(1, { title: 'first' }));
    const older = model.project(1);
    files.rows.set(1, file(1, { title: 'second' }));
    const newer = model.project(1);
    files.gates[1]!(); // the newer one finishes first
    files.gates[0]!();
    expect(await newer).toBe(true);
    expect(await older).toBe(false);
    expect(store.getState().transfer.fileListItems[0]!.file.title).toBe('second');
  });

  it('keeps a deleted file out when an earlier projection finishes late', async () => {
    const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
    const store = createAppStore();
    const files = fakeFiles([file(1), file(2)]);
    const model = new FileListReadModel(store.dispatch, { fileCommandPort: files.port }, buses);
    await model.start();
    files.hold(true);
    const late = model.project(2);
    files.rows.delete(2);
    buses.file.publish('domain:file-deleted', { fileId: 2, changedFields: ['deleted'] }, { broadcast: false });
    files.gates[0]!();
    expect(await late).toBe(false);
    expect(store.getState().transfer.fileListItems.map((i) => i.file.id)).toEqual([1]);
    // A full load that started before a newer write keeps the newer state.
    files.gates.length = 0;
    files.rows.set(1, file(1, { title: 'new' }));
    const load = model.hydrate();
    files.rows.set(1, file(1, { title: 'newer' }));
    const projected = model.project(1);
    files.gates[1]!();
    expect(await projected).toBe(true);
    files.gates[0]!();
    await load;
    expect(store.getState().transfer.fileListItems.map((i) => i.file.title)).toEqual(['newer']);
  });

  it('keeps the old item and logs when a projection fails', async () => {
    const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
    const store = createAppStore();
    const files = fakeFiles([file(1)]);
    const model = new FileListReadModel(store.dispatch, { fileCommandPort: files.port }, buses);
    await model.start();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    files.port.loadFileMeta = () => Promise.reject(new Error('Request timed out'));
    expect(await model.project(1)).toBe(false);
    expect(error).toHaveBeenCalledWith('[file-list-read-model] project item failed:', expect.any(Error));
    expect(store.getState().transfer.fileListItems).toHaveLength(1);
    error.mockRestore();
  });

  it('removes a file deleted in main-page from the settings window’s list', async () => {
    const hub = new MemoryWindows();
    const main = createDomainBuses(hub.transport('main-page'));
    const settingBuses = createDomainBuses(hub.transport('setting-main-page'));
    const store = createAppStore();
    const files = fakeFiles([file(1), file(2)]);
    await new FileListReadModel(store.dispatch, { fileCommandPort: files.port }, settingBuses).start();
    files.rows.delete(1);
    main.file.publish('domain:file-deleted', { fileId: 1, changedFields: ['deleted'] });
    await flush();
    expect(store.getState().transfer.fileListItems.map((i) => i.file.id)).toEqual([2]);
  });

  it('projects on transcription and summary events from the snapshots', async () => {
    const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
    const store = createAppStore();
    const files = fakeFiles([file(1)]);
    let status = 'queued';
    const model = new FileListReadModel(
      store.dispatch,
      {
        fileCommandPort: files.port,
        transcriptionCommandPort: { getTranscriptionSnapshot: async () => ({ taskByFileId: { 1: { status } }, resultMetaByFileId: {} }) },
        summaryCommandPort: { getSummarySnapshot: async () => ({ taskByFileId: {}, resultMetaByFileId: {} }) },
      },
      buses,
    );
    await model.start();
    expect(store.getState().transfer.fileListItems[0]!.transcription.status).toBe('queued');
    status = 'transcribing';
    buses.transcription.publish('domain:transcription-status-changed', { fileId: 1 } as never, { broadcast: false });
    await flush();
    expect(store.getState().transfer.fileListItems[0]!.transcription.status).toBe('transcribing');
  });

  it('reads the guide state once the result is read, so the step the guide writes after the event is kept', async () => {
    const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
    const store = createAppStore();
    const files = fakeFiles([file(5, { isGuidePreset: true })]);
    let guide = { hasGeneratedPresetFile: true, presetFileId: 5, homeGuideClicked: true, presetTranscriptCompleted: false, summaryTabClicked: false, presetSummaryCompleted: false };
    let answerSnapshot: () => void = () => {};
    let held = false;
    const model = new FileListReadModel(
      store.dispatch,
      {
        fileCommandPort: files.port,
        guidePresetPort: { getGuideState: () => guide },
        transcriptionCommandPort: {
          getTranscriptionSnapshot: () =>
            new Promise((resolve) => {
              const answer = { taskByFileId: {}, resultMetaByFileId: {} };
              if (held) answerSnapshot = () => resolve(answer);
              else resolve(answer);
            }),
        },
      } as never,
      buses,
    );
    await model.start();
    expect(store.getState().transfer.fileListItems[0]!.guide?.guideStep).toBe('transcriptReady');
    held = true;
    buses.transcription.publish('domain:transcription-succeeded', { fileId: 5 } as never, { broadcast: false });
    // The guide's next step is written while the result is still being read.
    guide = { ...guide, presetTranscriptCompleted: true };
    answerSnapshot();
    await flush();
    expect(store.getState().transfer.fileListItems[0]!.guide?.guideStep).toBe('summaryTabReady');
  });

  it('sets the sort option from a hydrate and from its action', () => {
    const store = createAppStore();
    store.dispatch(setFileListSortOption({ field: 'size', order: 'DESC' }));
    expect(store.getState().transfer.fileListSortOption).toEqual({ field: 'size', order: 'DESC' });
  });
});
