// The file domain's events: what happened to the library, each with its
// payload, on the window's file bus (mirrored to the other windows).
import type { SortOption } from '../settings';

export const FileEventType = {
  CREATED: 'domain:file-created',
  // In the set and handled like CREATED; no operation publishes it.
  UPDATED: 'domain:file-updated',
  DELETED: 'domain:file-deleted',
  RENAMED: 'domain:file-renamed',
  PARAMS_CHANGED: 'domain:file-params-changed',
} as const;

/** One file changed: "created", "title", "favorite" or "deleted". */
export interface FileChanged {
  fileId: number;
  changedFields: string[];
}

/** The device's sort preference changed (aggregate "file-list:device"). */
export interface FileSortChanged {
  sortOption: SortOption;
  changedFields: ['sortOption'];
}

export interface FileEventPayloads {
  [FileEventType.CREATED]: FileChanged;
  [FileEventType.UPDATED]: FileChanged;
  [FileEventType.DELETED]: FileChanged;
  [FileEventType.RENAMED]: FileChanged;
  [FileEventType.PARAMS_CHANGED]: FileChanged | FileSortChanged;
}

declare module '../events' {
  interface FileEvents extends FileEventPayloads {}
}
