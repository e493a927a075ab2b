// The shell's file service, for paths relative to the application data
// folder (baseDir "AppData") or absolute paths within the pages' scope.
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

export const appDataExists = (path: string) => invokeCommand<boolean>('plugin:fs|exists', { path, options: APP_DATA });
export const appDataMkdir = (path: string) =>
  invokeCommand<null>('plugin:fs|mkdir', { path, options: { ...APP_DATA, recursive: true } });
export const appDataReadFile = async (path: string) =>
  base64ToBytes(await invokeCommand<string>('plugin:fs|read_file', { path, options: APP_DATA }));
export const appDataWriteFile = (path: string, bytes: Uint8Array) =>
  invokeCommand<null>('plugin:fs|write_file', { path, data: bytesToBase64(bytes), options: APP_DATA });
export const appDataStat = (path: string) => invokeCommand<FileStat>('plugin:fs|stat', { path, options: APP_DATA });
export const appDataRemove = (path: string) => invokeCommand<null>('plugin:fs|remove', { path, options: APP_DATA });
