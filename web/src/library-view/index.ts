// The home library as the home page draws it: its rules (descriptions,
// times, empty states, arrivals, drags), the scroll keeping, the rows of the
// list that are drawn, the cards and the column's smaller parts, and the
// hooks over the window.
export { libraryViewFeature } from './library-view-feature';
export {
  arrivalOf,
  cardDescriptionOf,
  carriesFiles,
  clampScroll,
  emptyStateOf,
  formatCreateTime,
  formatDuration,
  isPhoneUserAgent,
  RUNNING_TRANSCRIPTION,
  updateNoticeBody,
  type Arrival,
  type CardDescription,
  type EmptyState,
  type LibraryItem,
} from './library-rules';
export { LIBRARY_PAINTED_MARK, markLibraryPainted, type PaintClock } from './paint-mark';
export { captureScroll, restoreScroll, scrollCardToTop, scrollListTo, TOP, type CardTop, type ScrollContext } from './scroll-keeper';
export { listWindow, rowTops, topOf, type ListWindow, type RowHeights } from './list-window';
export { useListWindow, type ListWindowView } from './use-list-window';
export { CardMoreMenu, FileCard, OriginIcon, TranscribingLine, type CardAction, type FileCardProps } from './file-card';
export {
  DeleteDialog,
  DropOverlay,
  GuideBlockingLayer,
  LibraryEmptyState,
  LibraryTabs,
  ProductName,
  RenameDialog,
  UpdateNoticeCard,
  type LibraryTab,
} from './library-parts';
export { logLibraryFailure, NATIVE_DRAG_DROP_EVENT, useAppUpdateState, useDropOverlay } from './library-hooks';
export { default as selectRecordingImage } from './images/select-recording.svg';
export { default as pointingHandImage } from './images/pointing-hand.svg';
