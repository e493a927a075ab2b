// The file list's part in a window: the "transfer" slice; the read model with
// its mirrors started among the read models and loaded with the first loads.
import type { FeatureDescriptor, StartupContext } from '../../wiring';
import { FileListReadModel, type FileListPorts } from './file-list-read-model';
import type { GuideStatePort, SummarySnapshotPort, TranscriptionSnapshotPort } from './snapshots';
import { transferSlice, type TransferState } from './transfer-slice';

// The ports the file list reads besides the files', declared here by their
// reader until the services that install them exist; each of those then
// takes its key's declaration over with its full type, which has these
// snapshots in it.
declare module '../../wiring' {
  interface WindowPorts {
    transcriptionCommandPort?: TranscriptionSnapshotPort;
    summaryCommandPort?: SummarySnapshotPort;
    guidePresetPort?: GuideStatePort;
  }
  interface WindowState {
    transfer: TransferState;
  }
  interface StartupContext {
    fileListReadModel?: FileListReadModel;
  }
}

// One per window, made when the read models start (every port is installed
// by then).
function readModelOf(ctx: StartupContext): FileListReadModel {
  if (!ctx.fileListReadModel) {
    const { fileCommandPort, guidePresetPort, transcriptionCommandPort, summaryCommandPort } = ctx.ports;
    if (!fileCommandPort) throw new Error('file list: the window has no file command port');
    const ports: FileListPorts = { fileCommandPort, guidePresetPort, transcriptionCommandPort, summaryCommandPort };
    ctx.fileListReadModel = new FileListReadModel(ctx.store.dispatch, ports, ctx.buses);
  }
  return ctx.fileListReadModel;
}

export const fileListFeature: FeatureDescriptor = {
  name: 'file-list',
  slices: [transferSlice],
  steps: {
    readModels: async (ctx) => void (await readModelOf(ctx).start({ hydrateReadModel: false })),
    loads: (ctx) => readModelOf(ctx).hydrate(),
  },
};
