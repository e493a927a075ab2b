// The summary domain's part in a window: its command port (the service in
// main-page, the window-bridge proxy elsewhere) with the search and export
// sources it serves, the summary defaults' store, and the read model with
// the "summary" slice (its templates loaded again on a page's request); in
// main-page the templates' reconciliation at the repository's end, the
// service's collaborators, the handlers, the clean-up of deleted files and
// the start-up repair.
import type { SqlPort } from '../db';
import { FileEventType } from '../files';
import { errorText, logWarn } from '../native';
import { selectLanguageType } from '../preferences';
import { getEffectiveInterfaceLanguage } from '../settings';
import type { FeatureDescriptor, StartupContext } from '../wiring';
import { registerSummaryHandlers } from './summary-handlers';
import type { SummaryCommandPort } from './summary-port';
import { SummaryCommandProxy } from './summary-proxy';
import { SummaryReadModel } from './summary-read-model';
import { SummaryResultsRepository } from './summary-results-repository';
import { LocalSummaryService } from './summary-service';
import { SummarySettingsStore } from './summary-settings-store';
import { summarySlice, type SummaryState } from './summary-slice';
import { SummaryTasksRepository } from './summary-tasks-repository';
import { reconcileBuiltinTemplates } from './template-reconcile';
import { SummaryTemplateService } from './template-service';

/** Loads the window's visible templates into the "summary" slice again. */
export interface SummaryTemplateLoader {
  loadTemplates(): Promise<void>;
}

declare module '../wiring' {
  interface WindowPorts {
    summaryCommandPort?: SummaryCommandPort;
    summarySettings?: SummarySettingsStore;
    summaryTemplateLoader?: SummaryTemplateLoader;
  }
  interface WindowState {
    summary: SummaryState;
  }
  interface StartupContext {
    summaryReadModel?: SummaryReadModel;
  }
}

/** The window's interface language in force. */
export const interfaceLanguageOf = (ctx: StartupContext) => () => getEffectiveInterfaceLanguage(selectLanguageType(ctx.store.getState())).lang;

const mainServices = new WeakMap<StartupContext, LocalSummaryService>();

function createMainService(ctx: StartupContext): LocalSummaryService {
  if (!ctx.db || !ctx.repositories) throw new Error('summary: the repositories are not initialised');
  const init = ctx.repositories.summary;
  return new LocalSummaryService({
    tasks: new SummaryTasksRepository(ctx.db, init),
    results: new SummaryResultsRepository(ctx.db, init),
    templates: new SummaryTemplateService({ db: ctx.db, init, bus: ctx.buses.summary, interfaceLanguage: interfaceLanguageOf(ctx) }),
    bus: ctx.buses.summary,
    currentUserId: () => ctx.ports.authSessionPort?.currentUserId(),
  });
}

function readModelOf(ctx: StartupContext): SummaryReadModel {
  if (!ctx.summaryReadModel) {
    const port = ctx.ports.summaryCommandPort;
    if (!port) throw new Error('summary: the window has no summary port');
    ctx.summaryReadModel = new SummaryReadModel(ctx.store.dispatch, port, ctx.buses);
  }
  return ctx.summaryReadModel;
}

// File ids are given again after a delete: rows of files that are gone must
// not reach a new file of the same id. The reconciliation comes last.
async function lastSummaryStep(db: SqlPort): Promise<void> {
  await SummaryResultsRepository.deleteOrphans(db);
  await reconcileBuiltinTemplates(db);
}

export const summaryFeature: FeatureDescriptor = {
  name: 'summary',
  slices: [summarySlice],
  repositorySteps: { summary: lastSummaryStep },
  steps: {
    ports(ctx) {
      let port: SummaryCommandPort;
      if (ctx.isMain) {
        const service = createMainService(ctx);
        mainServices.set(ctx, service);
        ctx.ports.summaryService = service;
        port = service;
      } else port = new SummaryCommandProxy(ctx.bridge);
      ctx.ports.summaryCommandPort = port;
      ctx.ports.summarySettings = new SummarySettingsStore();
      const model = readModelOf(ctx);
      ctx.ports.summaryTemplateLoader = { loadTemplates: () => model.loadTemplates() };
      ctx.ports.summarySearch = port;
      // The import's settings question offers the templates and keeps the chosen one per file.
      ctx.ports.importSummaryPort = port;
      ctx.ports.exportSummarySource = { loadSummaryMarkdown: async (fileId) => (await port.loadSummaryDetail(fileId))?.summaryText };
    },
    async services(ctx) {
      const service = mainServices.get(ctx)!;
      await service.init({
        fileCapability: ctx.ports.fileCapability,
        localAiQueuePort: ctx.localAiQueue,
        cloudAdapter: ctx.ports.cloudSummaryAdapter,
      });
      ctx.buses.file.subscribe(FileEventType.DELETED, (e) => {
        service.deleteByFileId(Number(e.payload?.fileId)).catch((err) => logWarn('[summary] file delete cleanup failed: ' + errorText(err)));
      });
    },
    handlers: (ctx) => registerSummaryHandlers(ctx.handlers, ctx.ports.summaryCommandPort!),
    readModels: async (ctx) => void (await readModelOf(ctx).start()),
    async runtime(ctx) {
      await mainServices.get(ctx)!.repairInterruptedSummaryTasks({ reason: 'appBootstrap' });
    },
    loads: async (ctx) => {
      const model = readModelOf(ctx);
      await Promise.all([model.hydrate(), model.loadTemplates()]);
    },
  },
};
