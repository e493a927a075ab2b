// The shell's file service, for paths relative to the application data
// folder (baseDir "AppData") or absolute paths within the pages' scope, and
// reads of the configuration folder (baseDir "AppConfig").
import { invokeCommand } from '../client';
import { base64ToBytes, bytesToBase64 } from './base64';

export interface FileStat {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number;
}

const APP_DATA = { baseDir: 'AppData' };
const APP_CONFIG = { baseDir: 'AppConfig' };

export const appDataExists = (path: string) => invokeCommand<boolean>('plugin:fs|exists', { path, options: APP_DATA });
export const appDataMkdir = (path: string) =>
  invokeCommand<null>('plugin:fs|mkdir', { path, options: { ...APP_DATA, recursive: true } });
export const appDataReadFile = async (path: string) =>
  base64ToBytes(await invokeCommand<string>('plugin:fs|read_file', { path, options: APP_DATA }));
export const appDataWriteFile = (path: string, bytes: Uint8Array) =>
  invokeCommand<null>('plugin:fs|write_file', { path, data: bytesToBase64(bytes), options: APP_DATA });
export const appDataStat = (path: string) => invokeCommand<FileStat>('plugin:fs|stat', { path, options: APP_DATA });
export const appDataRemove = (path: string, options: { recursive?: boolean } = {}) =>
  invokeCommand<null>('plugin:fs|remove', { path, options: { ...APP_DATA, ...(options.recursive ? { recursive: true } : {}) } });
/** Whether an absolute path within the pages' scope exists. */
export const absolutePathExists = (path: string) => invokeCommand<boolean>('plugin:fs|exists', { path });

export const appConfigExists = (path: string) => invokeCommand<boolean>('plugin:fs|exists', { path, options: APP_CONFIG });
export const appConfigReadFile = async (path: string) =>
  base64ToBytes(await invokeCommand<string>('plugin:fs|read_file', { path, options: APP_CONFIG }));

// Absolute paths: admitted for writing by the save dialog that chose them.
export const writeFileAt = (path: string, bytes: Uint8Array) =>
  invokeCommand<null>('plugin:fs|write_file', { path, data: bytesToBase64(bytes) });
/** Copies a file of the data folder to an absolute path, natively: the
 *  bytes never cross into the page. */
export const copyAppDataFileTo = (fromPath: string, toPath: string) =>
  invokeCommand<null>('plugin:fs|copy_file', { fromPath, toPath, options: { fromPathBaseDir: 'AppData' } });

// Open files, each a handle in the calling web view's resource table: the
// page writes, seeks and reads a piece at a time and closes it with
// "plugin:resources|close".
export interface OpenOptions {
  read?: boolean;
  write?: boolean;
  append?: boolean;
  truncate?: boolean;
  create?: boolean;
  createNew?: boolean;
}
export type SeekFrom = 'start' | 'current' | 'end';
const WHENCE: Record<SeekFrom, number> = { start: 0, current: 1, end: 2 };

/** Opens a file of the data folder; answers its handle. */
export const appDataOpen = (path: string, options: OpenOptions) =>
  invokeCommand<number>('plugin:fs|open', { path, options: { ...options, ...APP_DATA } });
/** Opens an absolute path within the pages' scope; answers its handle. */
export const openFileAt = (path: string, options: OpenOptions) => invokeCommand<number>('plugin:fs|open', { path, options });
/** Writes all the bytes at the handle's position; answers the count. */
export const fileWrite = (rid: number, bytes: Uint8Array) =>
  invokeCommand<number>('plugin:fs|write', { rid, data: bytesToBase64(bytes) });
/** Up to `length` bytes from the handle's position; fewer only at the end. */
export const fileRead = async (rid: number, length: number) =>
  base64ToBytes(await invokeCommand<string>('plugin:fs|read', { rid, len: length }));
/** Moves the handle's position; answers the new position from the start. */
export const fileSeek = (rid: number, offset: number, from: SeekFrom) =>
  invokeCommand<number>('plugin:fs|seek', { rid, offset, whence: WHENCE[from] });
export const closeResource = (rid: number) => invokeCommand<null>('plugin:resources|close', { rid });
/** Renames a file of the data folder over another name there. */
export const appDataRename = (oldPath: string, newPath: string) =>
  invokeCommand<null>('plugin:fs|rename', { oldPath, newPath, options: { oldPathBaseDir: 'AppData', newPathBaseDir: 'AppData' } });
/** Copies an absolute path within the pages' scope (a picked or dropped
 *  file) into the data folder, natively. */
export const copyFileToAppData = (fromPath: string, toPath: string) =>
  invokeCommand<null>('plugin:fs|copy_file', { fromPath, toPath, options: { toPathBaseDir: 'AppData' } });
/** stat of an absolute path within the pages' scope. */
export const statFileAt = (path: string) => invokeCommand<FileStat>('plugin:fs|stat', { path });
