import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { accountFeature, type AuthRecovery } from '../../account';
import { configFeature } from '../../config';
import type { SqlPort } from '../../db';
import { tempDatabase, type TempDatabase } from '../../db/testing/temp-database';
import { filesFeature } from '../../files';
import { installFakeShell, type FakeShell } from '../../native/testing/fake-shell';
import { preferencesFeature } from '../../preferences';
import { fileListFeature } from '../../readmodels';
import { STARTUP_PHASES, toleratedStep, type FeatureDescriptor, type FeatureSteps, type StartupContext } from '../../wiring';
import { testStartupContext } from '../../wiring/testing/startup-context';
import { runLoadPhase, runStartup } from './runner';

let db: TempDatabase;
let shell: FakeShell;

// The shell as this window sees it: its label, the log, an English system.
function installShell(label: string) {
  shell = installFakeShell({
    label,
    answer: (command) => {
      if (command === 'plugin:os|locale') return 'en-US';
      if (!['plugin:log|log', 'set_sentry_enabled', 'plugin:window|set_title'].includes(command)) throw `Command ${command} not found`;
      return null;
    },
  });
}

function start(label: string, features: readonly FeatureDescriptor[], openDatabase: () => SqlPort = () => db.port) {
  installShell(label);
  const context = testStartupContext({ label, features });
  const run = runStartup({ features, context, openDatabase });
  return { run, context };
}

// The features of a full window around the real ones, each recording the
// steps the runner reaches. `routesShown()` tells the runtime steps whether
// the routes were shown before them.
function recordingFeatures(
  order: string[],
  options: { currentUserId?: number | null; failingGuide?: Error; routesShown?: () => boolean } = {},
): FeatureDescriptor[] {
  const step = (name: string, also?: (ctx: StartupContext) => void) => (ctx: StartupContext) => {
    order.push(name);
    also?.(ctx);
  };
  const feature = (name: string, steps: FeatureSteps): FeatureDescriptor => ({ name, steps });
  const emptySnapshot = async () => ({ taskByFileId: {}, resultMetaByFileId: {} });
  const restored: AuthRecovery = { status: 'deferred', activeUserId: 5 };
  return [
    configFeature,
    preferencesFeature,
    accountFeature,
    // After the account's own: this stand-in's session port is the one in force.
    feature('auth', {
      ports: step('auth command port', (ctx) => {
        ctx.ports.authSessionPort = {
          restoreSession: async () => (order.push('restore session'), restored),
          currentUserId: () => options.currentUserId,
        };
      }),
      handlers: step('auth handlers'),
      readModels: step('auth port'),
      session: step('auth read model'),
    }),
    filesFeature,
    fileListFeature,
    feature('import', { readModels: step('import read model') }),
    feature('transcription', {
      ports: step('transcription port', (ctx) => (ctx.ports.transcriptionCommandPort = { getTranscriptionSnapshot: emptySnapshot } as never)),
      services: step('transcription service'),
      handlers: step('transcription handlers'),
      readModels: step('transcription read model'),
      runtime: async (ctx) => {
        // One turn, so that whoever waits for the routes has seen them.
        await null;
        order.push((options.routesShown?.() ? 'routes, then ' : '') + 'hydrateRuntime ' + JSON.stringify({ authRecovery: ctx.authRecovery }));
      },
      loads: step('load transcription'),
    }),
    feature('summary', {
      ports: step('summary port', (ctx) => (ctx.ports.summaryCommandPort = { getSummarySnapshot: emptySnapshot } as never)),
      services: step('summary service'),
      handlers: step('summary handlers'),
      readModels: step('summary read model'),
      runtime: step('repair appBootstrap'),
      loads: step('load summary'),
    }),
    feature('templates', { loads: step('load templates') }),
    feature('recorder', { ports: step('recorder port'), handlers: step('recorder handlers') }),
    feature('guide', {
      services: toleratedStep('[guide-preset] ensurePresetFile', async () => {
        order.push('guide preset');
        if (options.failingGuide) throw options.failingGuide;
      }),
    }),
    feature('automation', { automation: step('client automation') }),
    feature('meeting monitor', { automation: step('meeting monitor') }),
    feature('update', { automation: step('update checks') }),
  ];
}

beforeEach(() => {
  db = tempDatabase();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  shell.remove();
  db.remove();
  vi.restoreAllMocks();
});

const PORT_STEPS = ['auth command port', 'transcription port', 'summary port', 'recorder port'];
const READ_MODEL_STEPS = ['auth port', 'import read model', 'transcription read model', 'summary read model'];
// The session phase: the account's recovery, then the stand-in's step.
const SESSION_STEPS = ['auth read model'];
const LOADS = ['load transcription', 'load summary', 'load templates'];

describe('the phases', () => {
  // Three features with a step in every phase, recording "<feature> <phase>".
  const order: string[] = [];
  const recording = (name: string): FeatureDescriptor => ({
    name,
    steps: Object.fromEntries(STARTUP_PHASES.map((phase) => [phase, () => void order.push(`${name} ${phase}`)])) as FeatureSteps,
  });
  const features = [preferencesFeature, recording('a'), recording('b'), recording('c')];
  const inListOrder = (...phases: string[]) => phases.flatMap((p) => ['a', 'b', 'c'].map((n) => `${n} ${p}`));

  it.each([
    ['main-page', ['ports', 'services', 'handlers', 'readModels', 'session', 'runtime', 'loads', 'automation']],
    ['setting-main-page', ['ports', 'readModels', 'session', 'loads']],
  ])('run in %s in their order, each with the features’ steps in list order', async (label, phases) => {
    order.length = 0;
    installShell(label);
    const context = testStartupContext({ label, features });
    const stop = runLoadPhase(features, context);
    expect(order).toEqual(inListOrder('load'));
    order.length = 0;
    await runStartup({ features, context, openDatabase: () => db.port }).finished;
    expect(order).toEqual(inListOrder(...phases));
    stop();
  });
});

describe('the start-up of main-page', () => {
  it('runs every step in its order, the routes after the session, the runtime after the routes', async () => {
    const order: string[] = [];
    let shown = false;
    const { run, context } = start('main-page', recordingFeatures(order, { routesShown: () => shown }));
    void run.routesReady.then((ok) => (shown = ok));
    await run.finished;
    expect(order).toEqual([
      ...PORT_STEPS,
      'transcription service',
      'summary service',
      'guide preset',
      'auth handlers',
      'transcription handlers',
      'summary handlers',
      'recorder handlers',
      ...READ_MODEL_STEPS,
      'restore session',
      ...SESSION_STEPS,
      'routes, then hydrateRuntime {"authRecovery":{"status":"deferred","activeUserId":5}}',
      'repair appBootstrap',
      ...LOADS,
      'client automation',
      'meeting monitor',
      'update checks',
    ]);
    expect(shell.logLines().filter((l) => l.startsWith('[repo-startup]'))).toEqual(
      ['files', 'transcription', 'summary'].flatMap((n) => [`[repo-startup] init step start name=${n}`, `[repo-startup] init step success name=${n}`]),
    );
    expect(context.ports.fileCommandPort).toBe(context.ports.fileCapability);
    expect(context.ports.fileCommandPort?.constructor.name).toBe('LocalFileService');
    expect(context.store.getState().transfer.isFileListHydrated).toBe(true);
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
    const { run, context } = start('main-page', recordingFeatures(order), () => failing);
    expect(await run.routesReady).toBe(false);
    await run.finished;
    expect(order).toEqual([]);
    expect(shell.logLines()).toContain('[repo-startup] init step failed name=files: database is locked');
    expect(shell.logLines().some((l) => l.includes('name=transcription'))).toBe(false);
    expect(context.store.getState().transfer.isFileListHydrated).toBe(false);
  });

  it('logs a failed guide preset and goes on', async () => {
    const order: string[] = [];
    const { run } = start('main-page', recordingFeatures(order, { failingGuide: new Error('no sample audio') }));
    expect(await run.routesReady).toBe(true);
    await run.finished;
    expect(shell.logLines()).toEqual(
      expect.arrayContaining(['[guide-preset] ensurePresetFile failed', '[guide-preset] ensurePresetFile failed message=no sample audio']),
    );
    expect(order).toContain('update checks');
  });

  it('runs the features\u2019 last steps of a repository after its schema', async () => {
    const seen: string[] = [];
    const templates: FeatureDescriptor = {
      name: 'templates',
      repositorySteps: {
        summary: async (port) => void seen.push(`reconcile ${(await port.select('PRAGMA table_info(summary_prompt_templates)')).length}`),
      },
    };
    const { run } = start('main-page', [preferencesFeature, templates]);
    await run.finished;
    expect(seen).toEqual(['reconcile 25']);
    expect(shell.logLines().at(-1)).toBe('[repo-startup] init step success name=summary');
  });
});

describe('the start-up of the other windows', () => {
  it.each([
    ['a signed-in session', 8, { status: 'verified', activeUserId: 8 }],
    ['no session', null, { status: 'guestFallback', activeUserId: null }],
  ])('skips the main-only steps, opens no database and derives the recovery from %s', async (_n, userId, recovery) => {
    const order: string[] = [];
    const openDatabase = vi.fn(() => db.port);
    const { run, context } = start('setting-main-page', recordingFeatures(order, { currentUserId: userId }), openDatabase);
    // The routes come at once; the loads follow (nothing answers the proxy here).
    expect(await run.routesReady).toBe(true);
    await vi.waitFor(() => expect(order).toEqual([...PORT_STEPS, ...READ_MODEL_STEPS, ...SESSION_STEPS, ...LOADS]));
    expect(openDatabase).not.toHaveBeenCalled();
    expect(context.ports.fileCommandPort?.constructor.name).toBe('FileCommandProxy');
    expect(context.authRecovery).toEqual(recovery);
  });
});
