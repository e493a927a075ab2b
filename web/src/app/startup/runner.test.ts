import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tempDatabase, type TempDatabase } from '../../db/testing/temp-database';
import { nodeAppDataFiles, type NodeAppDataFiles } from '../../files/testing/node-app-data-files';
import type { SqlPort } from '../../db/sql-port';
import type { StartupSlots } from './slots';

let db: TempDatabase;
let files: NodeAppDataFiles;
let logLines: string[];

// The shell as this window sees it: its label, the log, events that go
// nowhere, an English system.
function installShell(label: string) {
  logLines = [];
  window.__KARVO_INTERNALS__ = {
    label,
    listen: () => () => {},
    invoke: async (command: string, args: any) => {
      if (command === 'plugin:log|log') logLines.push(args.message);
      else if (command === 'plugin:os|locale') return 'en-US';
      else if (!['plugin:event|listen', 'plugin:event|emit', 'set_sentry_enabled', 'plugin:window|set_title'].includes(command))
        throw `Command ${command} not found`;
      return null;
    },
  };
}

// A fresh module graph per test: the window's buses, bridge and read models
// are one per window.
async function start(label: string, slots: StartupSlots, openDatabase: () => SqlPort = () => db.port) {
  installShell(label);
  vi.resetModules();
  const { runStartup } = await import('./runner');
  const { createAppStore } = await import('../../store/store');
  const { getWindowBuses } = await import('../../events/domain-buses');
  const { WindowBridge } = await import('../../bridge/window-bridge');
  const store = createAppStore();
  const ports = {};
  const run = runStartup({ store, bridge: new WindowBridge(), buses: getWindowBuses(), ports, slots, openDatabase, appDataFiles: () => files });
  return { run, store, ports: ports as Record<string, unknown> };
}

// Slots that record the order in which the runner reaches them.
// `routesShown()` tells the runtime steps whether the routes were shown before them.
function recordingSlots(order: string[], overrides: Partial<StartupSlots> = {}, routesShown = () => false): StartupSlots {
  const step = (name: string, value?: unknown) => (() => (order.push(name), value)) as never;
  const asyncStep = (name: string, value?: unknown) => (async () => (order.push(name), value)) as never;
  return {
    createTranscriptionPort: step('transcription port', { getTranscriptionSnapshot: async () => ({ taskByFileId: {}, resultMetaByFileId: {} }) }),
    createSummaryPort: step('summary port', { getSummarySnapshot: async () => ({ taskByFileId: {}, resultMetaByFileId: {} }) }),
    createRecorderPort: step('recorder port', {}),
    createAuthCommandPort: step('auth command port', {}),
    initMainServices: async () => {
      order.push('main services');
      return {
        transcription: {
          hydrateRuntime: async (input) => {
            // One turn, so that whoever waits for the routes has seen them.
            await null;
            order.push((routesShown() ? 'routes, then ' : '') + 'hydrateRuntime ' + JSON.stringify(input));
          },
          stopRuntimeForLogout: async () => {},
        },
        summary: {
          repairInterruptedSummaryTasks: async (input) => void order.push('repair ' + input.reason),
          stopRuntimeForLogout: async () => {},
        },
      };
    },
    ensureGuidePresetFile: asyncStep('guide preset'),
    registerAuthHandlers: asyncStep('auth handlers'),
    registerTranscriptionHandlers: asyncStep('transcription handlers'),
    registerSummaryHandlers: asyncStep('summary handlers'),
    registerRecorderHandlers: asyncStep('recorder handlers'),
    createAuthPort: step('auth port', {}),
    startImportReadModel: asyncStep('import read model'),
    startTranscriptionReadModel: asyncStep('transcription read model'),
    startSummaryReadModel: asyncStep('summary read model'),
    startAuthReadModel: asyncStep('auth read model'),
    restoreSession: asyncStep('restore session', { status: 'deferred', activeUserId: 5 }),
    currentSessionUserId: () => 8,
    loadTranscriptionSnapshot: asyncStep('load transcription'),
    loadSummarySnapshot: asyncStep('load summary'),
    loadVisibleSummaryTemplates: asyncStep('load templates'),
    startClientAutomation: asyncStep('client automation'),
    startMeetingMonitor: asyncStep('meeting monitor'),
    startUpdateChecks: asyncStep('update checks'),
    ...overrides,
  };
}

beforeEach(() => {
  db = tempDatabase();
  files = nodeAppDataFiles();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  delete window.__KARVO_INTERNALS__;
  db.remove();
  files.cleanUp();
  vi.restoreAllMocks();
});

const SETUP_STEPS = ['transcription port', 'summary port', 'recorder port', 'auth command port'];
const READ_MODEL_STEPS = ['auth port', 'import read model', 'transcription read model', 'summary read model', 'auth read model'];
const LOADS = ['load transcription', 'load summary', 'load templates'];

describe('the start-up of main-page', () => {
  it('runs every step in its order, the routes after the session, the runtime after the routes', async () => {
    const order: string[] = [];
    let shown = false;
    const { run, store, ports } = await start('main-page', recordingSlots(order, {}, () => shown));
    void run.routesReady.then((ok) => (shown = ok));
    await run.finished;
    expect(order).toEqual([
      ...SETUP_STEPS,
      'main services',
      'guide preset',
      'auth handlers',
      'transcription handlers',
      'summary handlers',
      'recorder handlers',
      ...READ_MODEL_STEPS,
      'restore session',
      'routes, then hydrateRuntime {"authRecovery":{"status":"deferred","activeUserId":5}}',
      'repair appBootstrap',
      ...LOADS,
      'client automation',
      'meeting monitor',
      'update checks',
    ]);
    expect(logLines.filter((l) => l.startsWith('[repo-startup]'))).toEqual(
      ['files', 'transcription', 'summary'].flatMap((n) => [`[repo-startup] init step start name=${n}`, `[repo-startup] init step success name=${n}`]),
    );
    expect(ports.fileCommandPort).toBe(ports.fileCapability);
    expect(ports.fileCommandPort?.constructor.name).toBe('LocalFileService');
    expect(store.getState().transfer.isFileListHydrated).toBe(true);
    expect(document.title).toBe('Tavro');
  });

  it('ends at a failed repository initialisation and never shows the routes', async () => {
    const order: string[] = [];
    const failing: SqlPort = {
      execute: async () => {
        throw new Error('database is locked');
      },
      select: async () => [],
    };
    const { run, store } = await start('main-page', recordingSlots(order), () => failing);
    expect(await run.routesReady).toBe(false);
    await run.finished;
    expect(order).toEqual([]);
    expect(logLines).toContain('[repo-startup] init step failed name=files: database is locked');
    expect(logLines.some((l) => l.includes('name=transcription'))).toBe(false);
    expect(store.getState().transfer.isFileListHydrated).toBe(false);
  });

  it('logs a failed guide preset and goes on', async () => {
    const order: string[] = [];
    const slots = recordingSlots(order, {
      ensureGuidePresetFile: async () => {
        throw new Error('no sample audio');
      },
    });
    const { run } = await start('main-page', slots);
    expect(await run.routesReady).toBe(true);
    await run.finished;
    expect(logLines).toEqual(
      expect.arrayContaining(['[guide-preset] ensurePresetFile failed', '[guide-preset] ensurePresetFile failed message=no sample audio']),
    );
    expect(order).toContain('update checks');
  });
});

describe('the start-up of the other windows', () => {
  it.each([
    ['a signed-in session', 8, { status: 'verified', activeUserId: 8 }],
    ['no session', null, { status: 'guestFallback', activeUserId: null }],
  ])('skips the main-only steps, opens no database and derives the recovery from %s', async (_n, userId, recovery) => {
    const order: string[] = [];
    const openDatabase = vi.fn(() => db.port);
    const { run, ports } = await start('setting-main-page', recordingSlots(order, { currentSessionUserId: () => userId }), openDatabase);
    // The routes come at once; the loads follow (nothing answers the proxy here).
    expect(await run.routesReady).toBe(true);
    await vi.waitFor(() => expect(order).toEqual([...SETUP_STEPS, ...READ_MODEL_STEPS, ...LOADS]));
    expect(openDatabase).not.toHaveBeenCalled();
    expect(ports.fileCommandPort?.constructor.name).toBe('FileCommandProxy');
    expect(run.context.authRecovery).toEqual(recovery);
  });
});
