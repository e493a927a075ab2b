// The start of a window over its features: the load phase at script load,
// then the asynchronous start, each phase waiting for the one before and
// running the features' steps in list order (wiring/feature.ts names the
// phases). Between the load and the features' phases the runner does its
// own steps: the language, main-page's title and main-page's repositories.
// A failed repository initialisation ends the start there (main-page keeps
// its loading view); a step that throws ends it too; every other failure is
// the feature's own to handle.
//
// Guaranteed: the steps run in this order, once per window; `routesReady`
// settles true once main-page may show its routes (at once elsewhere), or
// false when the start ended early.
import { createRepositories, REPOSITORY_ORDER, type RepositoryName, type RepositoryStep, type SqlPort } from '../../db';
import { errorText, logError, logInfo } from '../../native';
import { selectLanguageType } from '../../preferences';
import {
  MAIN_ONLY_PHASES,
  PARALLEL_PHASE,
  PHASES_AFTER_ROUTES,
  PHASES_BEFORE_ROUTES,
  type FeatureDescriptor,
  type StartupContext,
  type StartupPhase,
} from '../../wiring';
import { applyEffectiveLanguage } from '../language-sync';
import { setMainWindowTitle } from './window-title';

export interface StartupDeps {
  features: readonly FeatureDescriptor[];
  context: StartupContext;
  // main-page only: the database, opened at its repositories step.
  openDatabase: () => SqlPort;
}

export interface StartupRun {
  context: StartupContext;
  routesReady: Promise<boolean>;
  finished: Promise<void>;
}

/** Runs the features' load steps; answers the function that stops what they started. */
export function runLoadPhase(features: readonly FeatureDescriptor[], ctx: StartupContext): () => void {
  const stops: Array<() => void> = [];
  for (const feature of features) {
    const stop = feature.steps?.load?.(ctx);
    if (stop) stops.push(stop);
  }
  return () => stops.forEach((s) => s());
}

export function runStartup(deps: StartupDeps): StartupRun {
  const ctx = deps.context;
  let markRoutesReady!: (ready: boolean) => void;
  const routesReady = new Promise<boolean>((r) => (markRoutesReady = r));
  const finished = (async () => {
    try {
      if (!(await prepare(deps))) return markRoutesReady(false);
      markRoutesReady(true);
      await startRuntime(deps);
    } catch (e) {
      // A step that throws although it should have handled its failure.
      logError(`[startup] failed: ${errorText(e)}`);
      markRoutesReady(false);
    }
  })();
  return { context: ctx, routesReady, finished };
}

async function runPhase(deps: StartupDeps, phase: Exclude<StartupPhase, 'load'>): Promise<void> {
  const { context: ctx, features } = deps;
  if (MAIN_ONLY_PHASES.has(phase) && !ctx.isMain) return;
  if (phase === PARALLEL_PHASE) {
    const runs = await Promise.allSettled(features.map(async (f) => f.steps?.[phase]?.(ctx)));
    for (const run of runs) if (run.status === 'rejected') logError(`[startup] runtime load failed: ${errorText(run.reason)}`);
    return;
  }
  for (const feature of features) await feature.steps?.[phase]?.(ctx);
}

async function initRepositories(deps: StartupDeps): Promise<boolean> {
  const ctx = deps.context;
  const lastSteps: Partial<Record<RepositoryName, RepositoryStep[]>> = {};
  for (const feature of deps.features)
    for (const [name, step] of Object.entries(feature.repositorySteps ?? {}) as Array<[RepositoryName, RepositoryStep]>)
      (lastSteps[name] ??= []).push(step);
  const db = deps.openDatabase();
  ctx.db = db;
  const repositories = createRepositories(db, lastSteps);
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
  ctx.repositories = repositories;
  return true;
}

// Up to the routes.
async function prepare(deps: StartupDeps): Promise<boolean> {
  const ctx = deps.context;
  await applyEffectiveLanguage(selectLanguageType(ctx.store.getState()));
  if (ctx.isMain) await setMainWindowTitle();
  if (ctx.isMain && !(await initRepositories(deps))) return false;
  for (const phase of PHASES_BEFORE_ROUTES) await runPhase(deps, phase);
  return true;
}

// Once per window, after the routes are shown.
async function startRuntime(deps: StartupDeps): Promise<void> {
  for (const phase of PHASES_AFTER_ROUTES) await runPhase(deps, phase);
}
