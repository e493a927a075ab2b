// The file library's part in a window: its command port, local in main-page
// (over the "files" repository and the data folder) and the window-bridge
// proxy elsewhere, installed in both of its slots; in main-page, its
// window-bridge handlers.
import type { FeatureDescriptor, StartupContext } from '../wiring';
import { createNativeAppDataFiles } from './app-data-files';
import { AudioStorage } from './audio-storage';
import { registerFileHandlers } from './file-handlers';
import type { FileCapability, FileCommandPort } from './file-port';
import { FileCommandProxy } from './file-proxy';
import { LocalFileService } from './file-service';
import { FilesRepository } from './files-repository';

declare module '../wiring' {
  interface WindowPorts {
    fileCommandPort?: FileCommandPort;
    // What other services need of the library: the same object.
    fileCapability?: FileCapability;
    // main-page: what a player loads for a stored recording.
    audioSource?: Pick<AudioStorage, 'getPlayableSource'>;
  }
}

function createFileCommandPort(ctx: StartupContext): FileCommandPort {
  if (!ctx.isMain) return new FileCommandProxy(ctx.bridge);
  if (!ctx.db || !ctx.repositories) throw new Error('files: the repositories are not initialised');
  const data = createNativeAppDataFiles();
  const storage = new AudioStorage(data);
  ctx.ports.audioSource = storage;
  return new LocalFileService({
    repository: new FilesRepository(ctx.db, ctx.repositories.files),
    storage,
    files: data,
    bus: ctx.buses.file,
  });
}

export const filesFeature: FeatureDescriptor = {
  name: 'files',
  steps: {
    async ports(ctx) {
      const port = createFileCommandPort(ctx);
      ctx.ports.fileCommandPort = port;
      ctx.ports.fileCapability = port;
      await port.init();
    },
    handlers: (ctx) => registerFileHandlers(ctx.handlers, ctx.ports.fileCommandPort!),
  },
};
