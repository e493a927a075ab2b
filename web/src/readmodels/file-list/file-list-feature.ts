// The file list's part in a window: the "transfer" slice; the read model with
// its mirrors started among the read models and loaded with the first loads.
import type { FeatureDescriptor, StartupContext } from '../../wiring';
import { FileListReadModel, type FileListPorts } from './file-list-read-model';
import { transferSlice, type TransferState } from './transfer-slice';

// The ports the file list reads besides the files' are declared by the
// services that install them, with their full types, which have these
// snapshots in them.
declare module '../../wiring' {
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
