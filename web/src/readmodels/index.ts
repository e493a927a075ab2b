// The projections that a window's pages read, each kept current from domain
// events: the file list of the library.
export { fileListFeature } from './file-list/file-list-feature';
export { FileListReadModel, type FileListPorts } from './file-list/file-list-read-model';
export type { FileListItem, GuideProjection, GuideStep } from './file-list/projection';
export { HOME_NAV_FAVORITE, selectVisibleFileList } from './file-list/select-visible';
export type {
  GuideState,
  GuideStatePort,
  ResultMeta,
  SummarySnapshot,
  SummarySnapshotPort,
  TaskSummary,
  TranscriptionSnapshot,
  TranscriptionSnapshotPort,
} from './file-list/snapshots';
export {
  applyGuidePresetStateToFileList,
  clearFileList,
  setFileListSortOption,
  setTransferRequestId,
  type TransferState,
} from './file-list/transfer-slice';
