// The file service of "main-page": creating, renaming, marking, finding and
// removing library entries, each change announced on the file bus.
//
// Guaranteed: a create answers an id only after its row exists and
// "domain:file-created" was published; removing deletes the row before its
// audio, so a failure leaves an orphan file, never a row without audio.
import type { DomainBuses } from '../events';
import { errorText, logDebug, logWarn } from '../native';
import { readFileListSortOption, writeFileListSortOption, type SortOption } from '../settings';
import type { AppDataFiles } from './app-data-files';
import { resolveAudioPath } from './audio-path';
import { readAudioDuration, type AudioStorage } from './audio-storage';
import {
  FILE_ORIGIN_IMPORT,
  FILE_ORIGIN_MOBILE_TRANSFER,
  FILE_ORIGIN_RECORD,
  audioRefOf,
  type AudioRef,
  type FileRecord,
  type NewFileRecord,
} from './file-record';
import type {
  FileCommandPort,
  GuidePresetFileInput,
  HydratedFiles,
  ImportedFileInput,
  MobileTransferredFileInput,
  PathImportedFileInput,
} from './file-port';
import { FileEventType } from './file-events';
import { verifyWrite } from './verify-write';
import type { FilesRepository, TitleUpdate } from './files-repository';

// fixed-text: the sample file's title is English in every interface language.
export const GUIDE_PRESET_TITLE = 'How to use Tavro';

const positive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

function newUuid(): string {
  return crypto.randomUUID();
}

export interface FileServiceDeps {
  repository: FilesRepository;
  storage: AudioStorage;
  files: AppDataFiles;
  bus: DomainBuses['file'];
  // The audio element's reading of a duration (replaced in tests).
  readDuration?: (blob: Blob) => Promise<number | undefined>;
}

export class LocalFileService implements FileCommandPort {
  constructor(private readonly deps: FileServiceDeps) {}

  init(): Promise<void> {
    return this.deps.repository.ensureInitialized();
  }

  async hydrateForDevice(): Promise<HydratedFiles> {
    const items = await this.deps.repository.list();
    const sortOption = readFileListSortOption();
    logDebug(`[AC-FILE-4/5/7/12] file:list hydrateComplete itemCount=${items.length} sort=${sortOption.field}:${sortOption.order}`);
    return { items, sortOption };
  }

  async setSortOption(input: { sortOption: SortOption }): Promise<SortOption> {
    const sortOption = writeFileListSortOption(input?.sortOption);
    this.deps.bus.publish(
      FileEventType.PARAMS_CHANGED,
      { sortOption, changedFields: ['sortOption'] },
      { aggregateId: 'file-list:device', version: Date.now() },
    );
    logDebug(`[AC-FILE-7/12] file:sort changed sort=${sortOption.field}:${sortOption.order}`);
    return sortOption;
  }

  // The one step of every create.
  private async createAndAnnounce(record: NewFileRecord): Promise<number> {
    const id = await this.deps.repository.create(record);
    if (id === undefined) throw new Error('Create file failed');
    const created = await this.deps.repository.get(id);
    if (!created) throw new Error('File not found: ' + id);
    this.deps.bus.publish(
      FileEventType.CREATED,
      { fileId: id, changedFields: ['created'] },
      { aggregateId: 'file:' + id, version: Date.now() },
    );
    return id;
  }

  async createImportedFile(input: ImportedFileInput): Promise<number> {
    const now = Date.now();
    const file = input.file;
    let duration = 1;
    if (positive(input.duration)) duration = input.duration;
    else {
      const read = await (this.deps.readDuration ?? readAudioDuration)(file).catch(() => undefined);
      if (positive(read)) duration = read;
    }
    const url = await this.deps.storage.saveAudioFile(file, newUuid());
    const sourceCreatedTime = positive(input.sourceCreatedTime)
      ? input.sourceCreatedTime
      : positive(file.lastModified)
        ? file.lastModified
        : now;
    return this.createImported({ title: input.title, size: file.size, url, duration, sourceCreatedTime, now, lang: input.lang });
  }

  // The record of an imported file, once its audio is stored.
  private async createImported(r: { title: string; size: number; url: string; duration: number; sourceCreatedTime: number; now: number; lang?: string }) {
    const id = await this.createAndAnnounce({
      title: r.title,
      originType: FILE_ORIGIN_IMPORT,
      favorite: 0,
      size: r.size,
      url: r.url,
      duration: r.duration,
      sourceCreatedTime: r.sourceCreatedTime,
      createTime: r.now,
      updateTime: r.now,
    });
    logDebug(
      `[AC-FILE-2] file:import created id=${id} originType=${FILE_ORIGIN_IMPORT} title=${r.title} lang=${r.lang} sourceCreatedTime=${r.sourceCreatedTime}`,
    );
    return id;
  }

  /** An import by path: the file is copied natively, checked by its size,
   *  and only then recorded; a failure leaves neither a row nor a copy. */
  async createImportedFileFromPath(input: PathImportedFileInput): Promise<number> {
    const now = Date.now();
    const { url, relativePath } = await this.deps.storage.saveAudioFromPath(input.path, newUuid(), input.mimeType);
    try {
      await verifyWrite(this.deps.files, relativePath, Number(input.size) || 0);
      // The importer read the length from the file's headers; a file that
      // did not tell is taken as 1 s long.
      const duration = positive(input.duration) ? input.duration : 1;
      const sourceCreatedTime = positive(input.sourceCreatedTime) ? input.sourceCreatedTime : positive(input.mtime) ? input.mtime : now;
      return await this.createImported({ title: input.title, size: Number(input.size) || 0, url, duration, sourceCreatedTime, now, lang: input.lang });
    } catch (e) {
      await this.deps.files.remove(relativePath).catch(() => {});
      throw e;
    }
  }

  async createGuidePresetFile(input: GuidePresetFileInput): Promise<number> {
    if (input.title !== GUIDE_PRESET_TITLE) throw new Error('Invalid guide preset title');
    const url = await this.deps.storage.saveAudioFile(input.audioFile, newUuid());
    const id = await this.createAndAnnounce({
      title: input.title,
      titleModifiedByUser: false,
      originType: FILE_ORIGIN_IMPORT,
      favorite: 0,
      size: input.size,
      url,
      duration: input.duration,
      isGuidePreset: true,
      sourceCreatedTime: input.createdAt,
      createTime: input.createdAt,
      updateTime: input.createdAt,
    });
    logDebug(`[AC-FILE-15] file:guide-preset created id=${id} title=${input.title}`);
    return id;
  }

  async createMobileTransferredFile(input: MobileTransferredFileInput): Promise<number> {
    const fileName = typeof input?.fileName === 'string' ? input.fileName.trim() : '';
    const url = typeof input?.url === 'string' ? input.url.trim() : '';
    if (!fileName || !url) throw new Error('Invalid mobile transferred file');
    const given = typeof input.title === 'string' ? input.title.trim() : '';
    const dot = fileName.lastIndexOf('.');
    const title = given || (dot > 0 ? fileName.slice(0, dot) : fileName);
    const received = positive(input.receivedAt) ? input.receivedAt : Date.now();
    const created = positive(input.createdAt) ? input.createdAt : received;
    const id = await this.createAndAnnounce({
      title,
      titleModifiedByUser: false,
      originType: FILE_ORIGIN_MOBILE_TRANSFER,
      favorite: 0,
      size: Number(input.size) || 0,
      url,
      duration: positive(input.duration) ? input.duration : 1,
      sourceCreatedTime: created,
      createTime: created,
      updateTime: created,
    });
    logDebug(`[AC-DESKTOP-RECEIVE-10/11] file:mobile-transfer created id=${id} originType=${FILE_ORIGIN_MOBILE_TRANSFER} title=${title}`);
    return id;
  }

  async createRecordedFile(record: NewFileRecord): Promise<number> {
    const id = await this.createAndAnnounce(record);
    logDebug(`[AC-FILE-1] file:record created id=${id} originType=${record.originType ?? FILE_ORIGIN_RECORD} title=${record.title ?? ''}`);
    return id;
  }

  private publishItemEvent(
    eventType: typeof FileEventType.RENAMED | typeof FileEventType.PARAMS_CHANGED,
    item: FileRecord,
    changedFields: string[],
  ): void {
    this.deps.bus.publish(eventType, { fileId: item.id, changedFields }, { aggregateId: 'file:' + item.id, version: item.updateTime });
  }

  async renameFile(input: { id: number; title: string }): Promise<TitleUpdate> {
    const id = Number(input?.id);
    const result = await this.deps.repository.rename(id, input?.title);
    if (result.updated) {
      this.publishItemEvent(FileEventType.RENAMED, result.item, ['title']);
      logDebug(`[AC-FILE-3/8/11] file:rename eventPublished id=${id} title=${result.item.title}`);
    }
    return result;
  }

  async canApplyAutoTitle(fileId: number): Promise<boolean> {
    const file = await this.deps.repository.get(Number(fileId));
    return !!file && !file.titleModifiedByUser;
  }

  async applyAutoGeneratedTitle(input: { id: number; title: string; resultVersion?: number }): Promise<TitleUpdate> {
    const id = Number(input?.id);
    const result = await this.deps.repository.autoTitle(id, input?.title);
    if (result.updated) {
      this.publishItemEvent(FileEventType.RENAMED, result.item, ['title']);
      logDebug(
        `[AC-FILE-3/8/11] file:auto-title eventPublished id=${id} title=${result.item.title} summaryResultVersion=${input?.resultVersion}`,
      );
    }
    return result;
  }

  async setFavorite(input: { id: number; favorite: number | boolean }): Promise<FileRecord> {
    const id = Number(input?.id);
    const item = await this.deps.repository.setFavorite(id, input?.favorite);
    this.publishItemEvent(FileEventType.PARAMS_CHANGED, item, ['favorite']);
    logDebug(`[AC-FILE-3/5/10] file:favorite eventPublished id=${id} favorite=${item.favorite}`);
    return item;
  }

  async removeFile(input: { id: number }): Promise<void> {
    const id = Number(input?.id);
    const file = await this.deps.repository.get(id);
    if (!file) return;
    await this.deps.repository.delete(id);
    try {
      await this.deps.storage.deleteAudioFile(file.url);
    } catch (e) {
      logWarn(`[AC-FILE-3/9/11] file:delete audio left behind id=${id} message=${errorText(e)}`);
    }
    this.deps.bus.publish(
      FileEventType.DELETED,
      { fileId: id, changedFields: ['deleted'] },
      { aggregateId: 'file:' + id, version: Date.now() },
    );
    logDebug(`[AC-FILE-3/9/11] file:delete eventPublished id=${id}`);
  }

  loadFileMeta(fileId: number): Promise<FileRecord | undefined> {
    return this.deps.repository.get(Number(fileId));
  }

  async getAudioRef(fileId: number): Promise<AudioRef | undefined> {
    const file = await this.deps.repository.get(Number(fileId));
    return file && file.url ? audioRefOf(file) : undefined;
  }

  async assertFileReadable(fileId: number): Promise<AudioRef> {
    const unreadable = () => new Error('File not readable: ' + fileId);
    const ref = await this.getAudioRef(fileId);
    if (!ref) throw unreadable();
    try {
      const stat = await this.deps.files.stat(resolveAudioPath(ref.url));
      if (!stat.isFile) throw unreadable();
    } catch {
      throw unreadable();
    }
    return ref;
  }

  searchTitleIds(input: { keyword: string; favorite?: number | boolean }): Promise<number[]> {
    return this.deps.repository.searchTitle(input?.keyword, { favorite: input?.favorite });
  }
}

export interface FileRemovalFailure {
  id: number;
  message: string;
}

/** Tries to remove every file listed for this device (after account
 *  deletion), each on its own, so one that fails leaves the others removed;
 *  answers the failures. */
export async function removeAllFiles(port: FileCommandPort): Promise<FileRemovalFailure[]> {
  const { items } = await port.hydrateForDevice();
  const failures: FileRemovalFailure[] = [];
  for (const item of items) {
    try {
      await port.removeFile({ id: item.id });
    } catch (e) {
      failures.push({ id: item.id, message: errorText(e) });
    }
  }
  return failures;
}
