// The asynchronous start of a window: each step waits for the one before;
// steps marked main run only in "main-page", which alone owns the database,
// the queues and the recorder. A failed repository initialisation ends the
// start there (main-page keeps its loading view); every other step's
// failure is the feature's own to log.
//
// Guaranteed: the steps run in this order, once per window; `routesReady`
// settles true once main-page may show its routes (at once elsewhere), or
// false when the start ended early.
import { DomainHandlerRegistry } from '../../bridge/domain-handlers';
import type { WindowBridge } from '../../bridge/window-bridge';
import { createRepositories, REPOSITORY_ORDER } from '../../db/repositories';
import type { SqlPort } from '../../db/sql-port';
import type { DomainBuses } from '../../events/domain-buses';
import type { AppDataFiles } from '../../files/app-data-files';
import { AudioStorage } from '../../files/audio-storage';
import { registerFileHandlers } from '../../files/file-handlers';
import { FileCommandProxy } from '../../files/file-proxy';
import { LocalFileService } from '../../files/file-service';
import { FilesRepository } from '../../files/files-repository';
import { logError, logInfo, logWarn, errorText } from '../../native/log';
import { getWindowRole } from '../../native/window-role';
import { hydrateFileList, startFileListReadModel } from '../../readmodels/file-list/file-list-read-model';
import type { AppStore } from '../../store/store';
import { applyEffectiveLanguage } from '../language-sync';
import type { WindowPorts } from '../window-ports';
import { startSessionHooks } from './session-hooks';
import type { AuthRecovery, MainSummaryService, MainTranscriptionService, StartupContext, StartupSlots } from './slots';
import { setMainWindowTitle } from './window-title';

export interface StartupDeps {
  store: AppStore;
  bridge: WindowBridge;
  buses: DomainBuses;
  ports: WindowPorts;
  slots: StartupSlots;
  // main-page only: the database and the data folder.
  openDatabase: () => SqlPort;
  appDataFiles: () => AppDataFiles;
}

export interface StartupRun {
  context: StartupContext;
  routesReady: Promise<boolean>;
  finished: Promise<void>;
}

// What main-page's steps hand on to later steps.
interface MainParts {
  repository?: FilesRepository;
  services: { transcription?: MainTranscriptionService; summary?: MainSummaryService };
}

export function runStartup(deps: StartupDeps): StartupRun {
  const role = getWindowRole();
  const isMain = role === 'main';
  const context: StartupContext = {
    role,
    isMain,
    store: deps.store,
    bridge: deps.bridge,
    buses: deps.buses,
    ports: deps.ports,
    handlers: new DomainHandlerRegistry(deps.bridge),
  };
  let markRoutesReady!: (ready: boolean) => void;
  const routesReady = new Promise<boolean>((r) => (markRoutesReady = r));
  const main: MainParts = { services: {} };
  const finished = (async () => {
    try {
      if (!(await prepare(deps, context, main))) return markRoutesReady(false);
      markRoutesReady(true);
      await startRuntime(deps, context, main);
    } catch (e) {
      // A step that throws although it should have handled its failure.
      logError(`[startup] failed: ${errorText(e)}`);
      markRoutesReady(false);
    }
  })();
  return { context, routesReady, finished };
}

async function initRepositories(deps: StartupDeps, ctx: StartupContext, main: MainParts): Promise<boolean> {
  const db = deps.openDatabase();
  ctx.db = db;
  const repositories = createRepositories(db, { reconcileBuiltinTemplates: deps.slots.reconcileBuiltinTemplates });
  for (const name of REPOSITORY_ORDER) {
    logInfo(`[repo-startup] init step start name=${name}`);
    try {
      await repositories[name].ensureInitialized();
    } catch (e) {
      logError(`[repo-startup] init step failed name=${name}: ${errorText(e)}`);
      return false;
    }
    logInfo(`[repo-startup] init step success name=${name}`);
  }
  main.repository = new FilesRepository(db, repositories.files);
  return true;
}

async function prepare(deps: StartupDeps, ctx: StartupContext, main: MainParts): Promise<boolean> {
  const { slots, ports } = deps;
  // 1. Language.
  await applyEffectiveLanguage(ctx.store.getState().setter.languageType);
  // 2. main: the window title.
  if (ctx.isMain) await setMainWindowTitle();
  // 3. main: the repositories.
  if (ctx.isMain && !(await initRepositories(deps, ctx, main))) return false;
  // 4. The file port, in both of its slots.
  const filePort = ctx.isMain
    ? new LocalFileService({
        repository: main.repository!,
        storage: new AudioStorage(deps.appDataFiles()),
        files: deps.appDataFiles(),
        bus: ctx.buses.file,
      })
    : new FileCommandProxy(ctx.bridge);
  ports.fileCommandPort = filePort;
  ports.fileCapability = filePort;
  await filePort.init();
  // 5. The transcription, summary, recorder and auth command ports.
  if (slots.createTranscriptionPort) {
    ports.transcriptionCommandPort = slots.createTranscriptionPort(ctx);
    ports.transcriptionCapability = ports.transcriptionCommandPort;
  }
  if (slots.createSummaryPort) {
    ports.summaryCommandPort = slots.createSummaryPort(ctx);
    ports.summaryCapability = ports.summaryCommandPort;
  }
  if (slots.createRecorderPort) ports.recorderCommandPort = slots.createRecorderPort(ctx);
  if (slots.createAuthCommandPort) ports.authCommandPort = slots.createAuthCommandPort(ctx);
  // 6. main: the services over one local AI queue, then the guide preset.
  if (ctx.isMain) {
    if (slots.initMainServices) main.services = await slots.initMainServices(ctx);
    if (slots.ensureGuidePresetFile) {
      try {
        await slots.ensureGuidePresetFile(ctx);
      } catch (e) {
        logWarn('[guide-preset] ensurePresetFile failed');
        logWarn(`[guide-preset] ensurePresetFile failed message=${errorText(e)}`);
      }
    }
  }
  // 7. main: the window-bridge handlers, auth first.
  if (ctx.isMain) {
    await slots.registerAuthHandlers?.(ctx);
    await registerFileHandlers(ctx.handlers, filePort);
    await slots.registerTranscriptionHandlers?.(ctx);
    await slots.registerSummaryHandlers?.(ctx);
    await slots.registerRecorderHandlers?.(ctx);
  }
  // 8. The auth port; the read models with their mirrors, not loaded yet.
  if (slots.createAuthPort) ports.authPort = slots.createAuthPort(ctx);
  await startFileListReadModel(ctx.store.dispatch, fileListPorts(ports), { hydrateReadModel: false });
  await slots.startImportReadModel?.(ctx);
  await slots.startTranscriptionReadModel?.(ctx);
  await slots.startSummaryReadModel?.(ctx);
  // 9. The auth read model and the session.
  await slots.startAuthReadModel?.(ctx);
  ctx.authRecovery = await recoverSession(slots, ctx);
  return true;
}

async function recoverSession(slots: StartupSlots, ctx: StartupContext): Promise<AuthRecovery> {
  if (ctx.isMain && slots.restoreSession) return slots.restoreSession(ctx);
  const userId = slots.currentSessionUserId?.(ctx);
  return userId === undefined || userId === null
    ? { status: 'guestFallback', activeUserId: null }
    : { status: 'verified', activeUserId: userId };
}

const fileListPorts = (ports: WindowPorts) => ({
  fileCommandPort: ports.fileCommandPort!,
  guidePresetPort: ports.guidePresetPort,
  transcriptionCommandPort: ports.transcriptionCommandPort,
  summaryCommandPort: ports.summaryCommandPort,
});

// 10. Once per window, after the routes are shown.
async function startRuntime(deps: StartupDeps, ctx: StartupContext, main: MainParts): Promise<void> {
  const { slots } = deps;
  const services = main.services;
  if (ctx.isMain) {
    await services.transcription?.hydrateRuntime({ authRecovery: ctx.authRecovery });
    await services.summary?.repairInterruptedSummaryTasks({ reason: 'appBootstrap' });
  }
  const loads = await Promise.allSettled([
    hydrateFileList(ctx.store.dispatch, fileListPorts(ctx.ports)),
    slots.loadTranscriptionSnapshot?.(ctx),
    slots.loadSummarySnapshot?.(ctx),
    slots.loadVisibleSummaryTemplates?.(ctx),
  ]);
  for (const load of loads) if (load.status === 'rejected') logError(`[startup] runtime load failed: ${errorText(load.reason)}`);
  if (!ctx.isMain) return;
  startSessionHooks(ctx.buses, { ...services, currentUserId: () => slots.currentSessionUserId?.(ctx) });
  await slots.startClientAutomation?.(ctx);
  await slots.startMeetingMonitor?.(ctx);
  await slots.startUpdateChecks?.(ctx);
}
