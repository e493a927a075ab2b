// The command ports of this window, in the slots the features read them
// from. Each domain's port is local in "main-page" and a window-bridge proxy
// elsewhere; a slot stays empty until its domain's service exists.
import type { FileCapability, FileCommandPort } from '../files/file-port';
import type { GuideStatePort, SummarySnapshotPort, TranscriptionSnapshotPort } from '../readmodels/file-list/snapshots';

/** A port every domain offers: main-page awaits its service, a proxy does nothing. */
export interface InitPort {
  init?(): Promise<void>;
}

export interface WindowPorts {
  fileCommandPort?: FileCommandPort;
  fileCapability?: FileCapability;
  transcriptionCommandPort?: TranscriptionSnapshotPort & InitPort;
  transcriptionCapability?: unknown;
  summaryCommandPort?: SummarySnapshotPort & InitPort;
  summaryCapability?: unknown;
  recorderCommandPort?: InitPort;
  authCommandPort?: InitPort;
  authPort?: unknown;
  guidePresetPort?: GuideStatePort;
}

export const createWindowPorts = (): WindowPorts => ({});
