// RecordingFiles over a real folder with node:fs, for the unit tests and the
// benchmark. `failWrites` makes writes fail from a given count on, as a full
// disk would.
import { closeSync, mkdirSync, mkdtempSync, openSync, readSync, renameSync, rmSync, statSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { isAbsolute, join } from 'node:path';
import type { OpenOptions } from '../../native';
import type { OpenFile, RecordingFiles } from '../spill/recording-files';

export interface NodeRecordingFiles extends RecordingFiles {
  root: string;
  /** Writes after the first `count` fail with "No space left on device". */
  failWritesAfter(count: number): void;
  failRenames(on: boolean): void;
  cleanUp(): void;
}

function flagsOf(o: OpenOptions): string {
  if (o.read && !o.write && !o.append) return 'r';
  if (o.append) return 'a';
  if (o.createNew) return 'wx';
  if (o.truncate) return 'w';
  return 'r+';
}

export function nodeRecordingFiles(root = mkdtempSync(join(tmpdir(), 'tavro-rec-'))): NodeRecordingFiles {
  const at = (p: string) => (isAbsolute(p) ? p : join(root, p));
  let writesLeft = Infinity;
  let renamesFail = false;
  return {
    root,
    failWritesAfter: (count) => void (writesLeft = count),
    failRenames: (on) => void (renamesFail = on),
    mkdir: async (p) => void mkdirSync(at(p), { recursive: true }),
    async open(place, options) {
      const fd = openSync(at('relative' in place ? place.relative : place.absolute), flagsOf(options));
      let position = 0;
      const file: OpenFile = {
        async write(bytes) {
          if (writesLeft <= 0) throw 'cannot write: No space left on device';
          writesLeft -= 1;
          let done = 0;
          while (done < bytes.length) done += writeSync(fd, bytes, done, bytes.length - done, position + done);
          position += bytes.length;
        },
        async read(length) {
          const out = new Uint8Array(length);
          let got = 0;
          for (;;) {
            const n = readSync(fd, out, got, length - got, position + got);
            if (n === 0) break;
            got += n;
            if (got === length) break;
          }
          position += got;
          return out.subarray(0, got);
        },
        async seek(offset, from) {
          position = from === 'start' ? offset : from === 'current' ? position + offset : statSync(at('relative' in place ? place.relative : place.absolute)).size + offset;
          return position;
        },
        close: async () => closeSync(fd),
      };
      return file;
    },
    async size(p) {
      const s = statSync(at(p));
      if (!s.isFile()) throw new Error('Not a file: ' + p);
      return s.size;
    },
    async rename(from, to) {
      if (renamesFail) throw 'cannot rename: Read-only file system';
      renameSync(at(from), at(to));
    },
    remove: async (p) => rmSync(at(p)),
    cleanUp: () => rmSync(root, { recursive: true, force: true }),
  };
}
