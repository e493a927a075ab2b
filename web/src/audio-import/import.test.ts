import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tempDatabase, type TempDatabase } from '../db/testing/temp-database';
import { createDomainBuses, type DomainEvent } from '../events';
import { nodeAppDataFiles, type NodeAppDataFiles } from '../files/testing/node-app-data-files';
import { testFileService } from '../files/testing/test-file-service';
import { MemoryWindows } from '../native/testing/memory-windows';
import { normalizeSummarySettings, normalizeTranscriptionSettings } from '../settings';
import type { FileMetadataReader } from './file-metadata';
import { ImportEntry } from './import-entry';
import { runImportFlow, type ImportFlowDeps } from './import-flow';
import { ImportService } from './import-service';
import { sourceOfPath } from './import-source';

let db: TempDatabase;
let files: NodeAppDataFiles;
let outside: string;
let service: ReturnType<typeof testFileService>;
let importService: ImportService;
let events: DomainEvent[];
// Durations the fake audio element reads, by file name.
let durations: Record<string, number | undefined>;

const metadata: FileMetadataReader = {
  async stat(path) {
    const bytes = readFileSync(path);
    return { size: bytes.length, mtime: 1_600_000_000_000 };
  },
  duration: async (path) => durations[path.slice(path.lastIndexOf('/') + 1)],
};

function fileAt(name: string, bytes = 'ID3 audio bytes'): string {
  const path = join(outside, name);
  writeFileSync(path, bytes);
  return path;
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  db = tempDatabase();
  files = nodeAppDataFiles();
  outside = mkdtempSync(join(tmpdir(), 'tavro-import-src-'));
  const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
  service = testFileService(db.port, files, buses.file);
  importService = new ImportService({ bus: buses.import, metadata });
  events = [];
  for (const t of ['domain:import-started', 'domain:import-completed', 'domain:import-failed', 'domain:import-cancelled'] as const)
    buses.import.subscribe(t, (e) => events.push(e));
  durations = {};
  localStorage.clear();
});
afterEach(() => {
  db.remove();
  files.cleanUp();
  rmSync(outside, { recursive: true, force: true });
  vi.restoreAllMocks();
});

const flowDeps = (transcriptionPatch = {}): ImportFlowDeps => ({
  service: importService,
  fileCommandPort: service,
  transcriptionSettings: () => normalizeTranscriptionSettings({ autoTranscribeAfterRecordOrImport: false, ...transcriptionPatch }),
  summarySettings: () => normalizeSummarySettings({}),
  languageSetting: () => 'en',
  effectiveInterfaceLanguage: () => 'en',
});

describe('validating the files of an import', () => {
  it.each([
    ['talk.MP3', 120, { valid: 1 }],
    ['clip.webm', 120, { invalid: 'unsupportedFormat' }],
    ['exactly.wav', 10_800, { valid: 1 }],
    ['longer.wav', 10_801, { invalid: 'durationExceeded' }],
    ['unknown-length.m4a', undefined, { valid: 1 }],
  ])('%s of %s s', async (name, seconds, expected: { valid?: number; invalid?: string }) => {
    durations[name] = seconds;
    const r = await importService.validateCandidates({ files: [sourceOfPath(fileAt(name))], source: 'picker' });
    expect(r.validCount).toBe(expected.valid ?? 0);
    expect(r.invalidItems.map((i) => i.reason)).toEqual(expected.invalid ? [expected.invalid] : []);
  });

  it('reads a file named notes.txt of type audio/mpeg as mp3, and a missing file as unreadable', async () => {
    const r = await importService.validateCandidates({
      files: [{ path: fileAt('notes.txt'), name: 'notes.txt', type: 'audio/mpeg' }, sourceOfPath(join(outside, 'gone.mp3'))],
      source: 'dragDrop',
    });
    expect(r.validItems.map((v) => v.format)).toEqual(['mp3']);
    expect(r.invalidItems).toMatchObject([{ reason: 'unreadable', duration: 1, format: '' }]);
  });
});

describe('importing by path', () => {
  it('copies the file natively, the copy equal to the source, and records it; unreadable length gives 1 s', async () => {
    const path = fileAt('Weekly sync.wav', 'RIFF....WAVEfmt data');
    const result = await runImportFlow(flowDeps(), { files: [sourceOfPath('file://' + encodeURI(path))], source: 'picker' });
    expect(result.feedback).toBe('completed');
    const meta = (await service.loadFileMeta(result.lastFileId!))!;
    expect(meta).toMatchObject({ title: 'Weekly sync', originType: 1, duration: 1, size: 20, sourceCreatedTime: 1_600_000_000_000 });
    const stored = readdirSync(join(files.root, 'audio'));
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatch(/^[0-9a-f-]{36}\.wav$/);
    expect(readFileSync(join(files.root, 'audio', stored[0]!))).toEqual(readFileSync(path));
    expect(events.map((e) => e.eventType)).toEqual(['domain:import-started', 'domain:import-completed']);
  });

  it('leaves no row and no partial file when the copy fails, and reports the rest', async () => {
    const good = fileAt('good.mp3');
    const bad = fileAt('bad.mp3');
    const copyIn = files.copyIn;
    files.copyIn = async (from, to) => {
      if (from === bad) throw 'cannot write audio: No space left on device';
      return copyIn(from, to);
    };
    const result = await runImportFlow(flowDeps(), { files: [sourceOfPath(bad), sourceOfPath(good)], source: 'dragDrop' });
    expect(result.feedback).toBe('partiallyFailed');
    expect(result.invalidItems).toMatchObject([{ name: 'bad.mp3', reason: 'createFailed', message: 'cannot write audio: No space left on device' }]);
    expect(readdirSync(join(files.root, 'audio'))).toHaveLength(1);
    expect((await service.hydrateForDevice()).items.map((i) => i.title)).toEqual(['good']);
  });

  it('removes the copy when the record cannot be made', async () => {
    const create = vi.spyOn(service as unknown as { createAndAnnounce: () => Promise<number> }, 'createAndAnnounce').mockRejectedValue(new Error('Create file failed'));
    const result = await runImportFlow(flowDeps(), { files: [sourceOfPath(fileAt('a.mp3'))], source: 'picker' });
    expect(create).toHaveBeenCalled();
    expect(result.feedback).toBe('failed');
    expect(readdirSync(join(files.root, 'audio'))).toEqual([]);
  });

  it('keeps the title rules: ".wav" stays whole, "a.b.c.mp3" gives "a.b.c"', async () => {
    const result = await runImportFlow(flowDeps(), { files: [sourceOfPath(fileAt('.wav')), sourceOfPath(fileAt('a.b.c.mp3'))], source: 'picker' });
    expect((await service.hydrateForDevice()).items.map((i) => i.title).sort()).toEqual(['.wav', 'a.b.c']);
    expect(result.createdFileIds).toHaveLength(2);
  });

  it('creates no transcription for local parameters without a model and says why for each file', async () => {
    const transcription = { listCapabilities: async () => ({ local: { models: [] } }), createFromImport: vi.fn() };
    const deps = { ...flowDeps({ autoTranscribeAfterRecordOrImport: true, defaultMode: 'local' }), transcription: transcription as never };
    const result = await runImportFlow(deps, { files: [sourceOfPath(fileAt('a.mp3'))], source: 'picker' });
    expect(result.transcriptionResults).toEqual([{ ok: false, reason: 'localModelMissing' }]);
    expect(transcription.createFromImport).not.toHaveBeenCalled();
  });

  it('imports nothing when the settings question is closed', async () => {
    const deps = flowDeps({ askTranscriptionSettingsOnImport: true });
    const result = await runImportFlow(deps, { files: [sourceOfPath(fileAt('a.mp3'))], source: 'picker', promptForSettings: async () => undefined });
    expect(result.feedback).toBe('cancelled');
    expect(existsSync(join(files.root, 'audio'))).toBe(false);
  });
});

describe('the home page entry', () => {
  it('answers "cancelled" when the file dialog is closed, and runs one import at a time', async () => {
    const toasts: string[] = [];
    const entry = new ImportEntry({ flow: () => flowDeps(), filterName: () => 'Audio', dialogTitle: () => 'Import File', pick: async () => null });
    entry.attach({ toast: (_k, key) => toasts.push(key), openFile: () => {} });
    expect(await entry.pickAndImport()).toEqual({ feedback: 'cancelled' });
    expect(toasts).toEqual([]);
    const first = entry.importPaths([fileAt('a.mp3')], 'dragDrop');
    expect(await entry.importPaths([fileAt('b.mp3')], 'dragDrop')).toEqual({ feedback: 'ignored' });
    expect((await first).feedback).toBe('completed');
    expect(toasts).toEqual(['importSuccessful']);
  });

  it.each([
    ['x.webm', 'importUnsupported'],
    ['long.mp3', 'importTooLong'],
  ])('toasts the first reason when nothing was imported: %s', async (name, toast) => {
    durations['long.mp3'] = 99_999;
    const toasts: string[] = [];
    const entry = new ImportEntry({ flow: () => flowDeps(), filterName: () => 'Audio', dialogTitle: () => 'Import File' });
    entry.attach({ toast: (_k, key) => toasts.push(key), openFile: () => {} });
    await entry.importPaths([fileAt(name)], 'picker');
    expect(toasts).toEqual([toast]);
  });

  it.each([
    ['the disk is full', 'cannot write audio/x.mp3: No space left on device', 'importDiskFull'],
    ['another write fails', 'cannot write audio/x.mp3: Input/output error', 'importTransferFailed'],
  ])('says so when the copy fails because %s', async (_case, failure, toast) => {
    files.copyIn = async () => {
      throw failure;
    };
    const toasts: string[] = [];
    const entry = new ImportEntry({ flow: () => flowDeps(), filterName: () => 'Audio', dialogTitle: () => 'Import File' });
    entry.attach({ toast: (_k, key) => toasts.push(key), openFile: () => {} });
    expect((await entry.importPaths([fileAt('x.mp3')], 'picker')).feedback).toBe('failed');
    expect(toasts).toEqual([toast]);
  });

  it('asks the dialog for one of the six formats', async () => {
    const pick = vi.fn(async () => null);
    await new ImportEntry({ flow: () => flowDeps(), filterName: () => 'Audio', dialogTitle: () => 'Import File', pick }).pickAndImport();
    expect(pick).toHaveBeenCalledWith({ title: 'Import File', multiple: false, filters: [{ name: 'Audio', extensions: ['mp3', 'wav', 'm4a', 'aac', 'mp4', 'mov'] }] });
  });
});
