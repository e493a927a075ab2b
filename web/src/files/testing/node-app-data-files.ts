// AppDataFiles over a real temporary folder with node:fs, for the unit tests.
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assetUrl } from '../../native';
import type { AppDataFiles } from '../app-data-files';

export interface NodeAppDataFiles extends AppDataFiles {
  root: string;
  cleanUp(): void;
}

export function nodeAppDataFiles(): NodeAppDataFiles {
  const root = mkdtempSync(join(tmpdir(), 'tavro-data-'));
  const at = (p: string) => join(root, p);
  return {
    root,
    dataDir: async () => root,
    exists: async (p) => existsSync(at(p)),
    mkdir: async (p) => void mkdirSync(at(p), { recursive: true }),
    readFile: async (p) => new Uint8Array(readFileSync(at(p))),
    writeFile: async (p, b) => writeFileSync(at(p), b),
    stat: async (p) => {
      const s = statSync(at(p));
      return { isFile: s.isFile(), size: s.size, mtime: s.mtimeMs };
    },
    // As the shell's: a file, or an empty folder.
    remove: async (p) => (statSync(at(p)).isDirectory() ? rmdirSync(at(p)) : rmSync(at(p))),
    copyIn: async (from, to) => copyFileSync(from, at(to)),
    assetUrl,
    cleanUp: () => rmSync(root, { recursive: true, force: true }),
  };
}
