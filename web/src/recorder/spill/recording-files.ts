// What the recorder needs of the file system to keep a recording on disk
// while it runs: open files written, read and sought a piece at a time,
// sizes, renames and removals. Paths are relative to the application data
// folder unless given as {absolute} (a place the user picked). The native
// implementation is the shell's file service; the unit tests and the
// benchmark use a real folder (testing/node-recording-files.ts).
import {
  appDataMkdir,
  appDataOpen,
  appDataRemove,
  appDataRename,
  appDataStat,
  closeResource,
  fileRead,
  fileSeek,
  fileWrite,
  openFileAt,
  type OpenOptions,
  type SeekFrom,
} from '../../native';

export type FilePlace = { relative: string } | { absolute: string };

export interface OpenFile {
  write(bytes: Uint8Array): Promise<void>;
  /** Up to `length` bytes; fewer only at the end of the file. */
  read(length: number): Promise<Uint8Array>;
  seek(offset: number, from: SeekFrom): Promise<number>;
  close(): Promise<void>;
}

export interface RecordingFiles {
  mkdir(relativePath: string): Promise<void>;
  open(place: FilePlace, options: OpenOptions): Promise<OpenFile>;
  size(relativePath: string): Promise<number>;
  rename(fromRelative: string, toRelative: string): Promise<void>;
  remove(relativePath: string): Promise<void>;
}

export const placeText = (place: FilePlace): string => ('relative' in place ? place.relative : place.absolute);

export function createNativeRecordingFiles(): RecordingFiles {
  return {
    mkdir: async (p) => void (await appDataMkdir(p)),
    async open(place, options) {
      const rid = 'relative' in place ? await appDataOpen(place.relative, options) : await openFileAt(place.absolute, options);
      return {
        async write(bytes) {
          await fileWrite(rid, bytes);
        },
        read: (length) => fileRead(rid, length),
        seek: (offset, from) => fileSeek(rid, offset, from),
        close: async () => void (await closeResource(rid)),
      };
    },
    async size(p) {
      const stat = await appDataStat(p);
      if (!stat.isFile) throw new Error('Not a file: ' + p);
      return stat.size;
    },
    rename: async (from, to) => void (await appDataRename(from, to)),
    remove: async (p) => void (await appDataRemove(p)),
  };
}
