// What an import reads of a file before it is copied: its size and time
// from the file service, its length from its own headers read through an
// open handle a piece at a time (the file dialog and the drop admit the
// file to the file service's scope). The bytes never pass through the page
// whole.
import { closeResource, fileRead, fileSeek, openFileAt, statFileAt } from '../native';
import { audioDuration, type ByteSource } from './audio-duration';

export interface FileFacts {
  size: number;
  mtime?: number;
}

export interface FileMetadataReader {
  stat(path: string): Promise<FileFacts>;
  /** Seconds, or nothing when the file does not tell. */
  duration(path: string, size: number): Promise<number | undefined>;
}

export const nativeFileMetadata: FileMetadataReader = {
  async stat(path) {
    const s = await statFileAt(path);
    if (!s.isFile) throw new Error('Not a file: ' + path);
    return { size: s.size, ...(s.mtime > 0 ? { mtime: s.mtime } : {}) };
  },
  async duration(path, size) {
    const rid = await openFileAt(path, { read: true });
    try {
      const source: ByteSource = {
        size,
        async read(offset, length) {
          await fileSeek(rid, offset, 'start');
          return fileRead(rid, length);
        },
      };
      return await audioDuration(source);
    } finally {
      await closeResource(rid).catch(() => {});
    }
  },
};
