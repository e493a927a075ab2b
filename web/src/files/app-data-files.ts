// What the library needs of the application data folder: paths relative to
// it, its absolute path, and the asset URL of an absolute path. The native
// implementation is the shell's file and path services; the unit tests use
// a real temporary folder (testing/node-app-data-files.ts).
import {
  appDataDir,
  appDataExists,
  appDataMkdir,
  appDataReadFile,
  appDataRemove,
  appDataStat,
  appDataWriteFile,
  assetUrl,
  copyFileToAppData,
} from '../native';

export interface AppDataStat {
  isFile: boolean;
  size: number;
  mtime?: number;
}

export interface AppDataFiles {
  dataDir(): Promise<string>;
  exists(relativePath: string): Promise<boolean>;
  mkdir(relativePath: string): Promise<void>;
  readFile(relativePath: string): Promise<Uint8Array>;
  writeFile(relativePath: string, bytes: Uint8Array): Promise<void>;
  stat(relativePath: string): Promise<AppDataStat>;
  remove(relativePath: string): Promise<void>;
  /** Copies a file the user handed over (an absolute path) in, natively;
   *  the copy appears under its name only once it is whole. */
  copyIn(absolutePath: string, relativePath: string): Promise<void>;
  assetUrl(absolutePath: string): string;
}

export function createNativeAppDataFiles(): AppDataFiles {
  let dir: Promise<string> | undefined;
  return {
    dataDir: () => {
      dir ??= appDataDir().then(
        (d) => d.replace(/\/+$/, ''),
        (e) => {
          dir = undefined;
          throw e;
        },
      );
      return dir;
    },
    exists: appDataExists,
    mkdir: async (p) => void (await appDataMkdir(p)),
    readFile: appDataReadFile,
    writeFile: async (p, b) => void (await appDataWriteFile(p, b)),
    stat: appDataStat,
    remove: async (p) => void (await appDataRemove(p)),
    copyIn: async (from, to) => void (await copyFileToAppData(from, to)),
    assetUrl,
  };
}
