// What later features hand the start-up: each slot is one step's work of a
// feature whose service is built elsewhere. An empty slot is skipped; the
// runner keeps every step in its place, so a filled slot runs exactly where
// the start-up order puts it.
import type { WindowBridge } from '../../bridge/window-bridge';
import type { DomainHandlerRegistry } from '../../bridge/domain-handlers';
import type { DomainBuses } from '../../events/domain-buses';
import type { SqlPort } from '../../db/sql-port';
import type { WindowRole } from '../../native/window-role';
import type { AppStore } from '../../store/store';
import type { InitPort, WindowPorts } from '../window-ports';

export interface AuthRecovery {
  status: 'verified' | 'deferred' | 'guestFallback';
  activeUserId?: number | null;
}

/** What every step sees of its window. */
export interface StartupContext {
  role: WindowRole;
  isMain: boolean;
  store: AppStore;
  bridge: WindowBridge;
  buses: DomainBuses;
  ports: WindowPorts;
  handlers: DomainHandlerRegistry;
  // main-page only.
  db?: SqlPort;
  authRecovery?: AuthRecovery;
}

/** A domain port: the local one in main-page, the proxy elsewhere. */
export type PortFactory<P> = (ctx: StartupContext) => P;

/** The transcription and summary services of main-page, as start-up drives them. */
export interface MainTranscriptionService {
  hydrateRuntime(input: { authRecovery?: AuthRecovery }): Promise<unknown>;
  stopRuntimeForLogout(input: { userId?: number | null }): Promise<unknown>;
}
export interface MainSummaryService {
  repairInterruptedSummaryTasks(input: { reason: 'appBootstrap' }): Promise<unknown>;
  stopRuntimeForLogout(input: { userId?: number | null }): Promise<unknown>;
}

export interface StartupSlots {
  // Every window, at script load.
  initCrashReportClient?: (enabled: boolean, role: WindowRole) => void;
  // "main" and "setting" only: the analytics switch and its client.
  readAnalyticsEnabled?: () => boolean;
  initAnalytics?: (enabled: boolean, role: WindowRole) => void;
  analyticsStorageKey?: string;
  // main-page only: analytics event subscriptions, stopped when the page unloads.
  startAnalyticsSubscriptions?: () => () => void;

  // The last step of the "summary" repository initialisation.
  reconcileBuiltinTemplates?: (db: SqlPort) => Promise<void>;

  // Ports of the other domains.
  createTranscriptionPort?: PortFactory<WindowPorts['transcriptionCommandPort'] & object>;
  createSummaryPort?: PortFactory<WindowPorts['summaryCommandPort'] & object>;
  createRecorderPort?: PortFactory<InitPort>;
  createAuthCommandPort?: PortFactory<InitPort>;
  createAuthPort?: PortFactory<unknown>;

  // main-page's services over one local AI queue; they register themselves
  // for "domain:file-deleted".
  initMainServices?: (ctx: StartupContext) => Promise<{ transcription?: MainTranscriptionService; summary?: MainSummaryService }>;
  ensureGuidePresetFile?: (ctx: StartupContext) => Promise<void>;

  // main-page's window-bridge handlers besides the files ones.
  registerAuthHandlers?: (ctx: StartupContext) => Promise<void>;
  registerTranscriptionHandlers?: (ctx: StartupContext) => Promise<void>;
  registerSummaryHandlers?: (ctx: StartupContext) => Promise<void>;
  registerRecorderHandlers?: (ctx: StartupContext) => Promise<void>;

  // Read models besides the file list, each with its own mirror.
  startImportReadModel?: (ctx: StartupContext) => Promise<void> | void;
  startTranscriptionReadModel?: (ctx: StartupContext) => Promise<void> | void;
  startSummaryReadModel?: (ctx: StartupContext) => Promise<void> | void;
  startAuthReadModel?: (ctx: StartupContext) => Promise<void> | void;
  // main-page restores the saved session; other windows read the session view.
  restoreSession?: (ctx: StartupContext) => Promise<AuthRecovery>;
  currentSessionUserId?: (ctx: StartupContext) => number | null | undefined;

  // The runtime start's loads of every window.
  loadTranscriptionSnapshot?: (ctx: StartupContext) => Promise<void>;
  loadSummarySnapshot?: (ctx: StartupContext) => Promise<void>;
  loadVisibleSummaryTemplates?: (ctx: StartupContext) => Promise<void>;
  // main-page's runtime, after the loads.
  startClientAutomation?: (ctx: StartupContext) => Promise<void> | void;
  startMeetingMonitor?: (ctx: StartupContext) => Promise<void> | void;
  startUpdateChecks?: (ctx: StartupContext) => Promise<void> | void;
}
