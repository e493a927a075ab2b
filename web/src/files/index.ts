// The file library: its descriptor, the command port every window uses with
// the records it answers, and the file domain's events.
export { filesFeature } from './files-feature';
export { FileEventType, type FileChanged, type FileEventPayloads, type FileSortChanged } from './file-events';
export type {
  FileCapability,
  FileCommandPort,
  GuidePresetFileInput,
  HydratedFiles,
  ImportedFileInput,
  MobileTransferredFileInput,
  PathImportedFileInput,
} from './file-port';
export {
  FILE_ORIGIN_IMPORT,
  FILE_ORIGIN_MOBILE_TRANSFER,
  FILE_ORIGIN_RECORD,
  type AudioRef,
  type FileRecord,
  type NewFileRecord,
} from './file-record';
export type { TitleUpdate } from './files-repository';
export { GUIDE_PRESET_TITLE, removeAllFiles, type FileRemovalFailure } from './file-service';
export { AudioSourceResolveError, resolveAudioPath } from './audio-path';
export { readAudioDuration } from './audio-storage';
export { createNativeAppDataFiles, type AppDataFiles, type AppDataStat } from './app-data-files';
