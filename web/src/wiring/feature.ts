// What a feature hands the application: one descriptor, listed once in
// app/features.ts in start-up order. The store, the start-up runner, the
// window's ports and the translations are built from that list, so adding a
// feature is its own folder and one line there. files/ is the example:
//
//   // files/files-feature.ts
//   declare module '../wiring' {
//     interface WindowPorts { fileCommandPort?: FileCommandPort }   // the ports it adds
//   }
//   export const filesFeature: FeatureDescriptor = {
//     name: 'files',
//     steps: {
//       ports: (ctx) => { ctx.ports.fileCommandPort = ...; },     // by phase, below
//       handlers: (ctx) => registerFileHandlers(ctx.handlers, ...),
//     },
//   };
//
// Besides name and steps, a descriptor may carry: slices (combined into the
// store under their own names; their state typed by merging WindowState),
// locales ({en, zh, ja} from the feature's locales/ folder), repositorySteps
// (run last in a repository's initialisation) and hosts (components rendered
// once in every window's router, such as the failure toasts' host).
//
// Start-up phases, in their order (each waits for the one before; a phase
// runs the features' steps in list order; "main" phases run only in
// "main-page", which alone owns the database, the queues and the recorder):
//   load        every window, at script load, synchronous: stored switches
//               into the store and their notifications followed; a step may
//               answer the function that stops what it started
//   (the runner's own: language, main-page's title, main-page's repositories)
//   ports       every window: the command ports, local in main-page, the
//               window-bridge proxy elsewhere
//   services    main: the services behind the local ports
//   handlers    main: the window-bridge handlers of each domain
//   readModels  every window: read models and their mirrors, not loaded yet
//   session     every window: the session's recovery (ctx.authRecovery)
//   (main-page shows its routes here; the other windows showed them at once)
//   runtime     main: work that needs the session, once per window
//   loads       every window, all at once: the read models' first loads; a
//               failure is logged and the others go on
//   automation  main: what runs for the rest of the window's life
//
// Guaranteed: every step runs once per window. A step that throws ends the
// start-up (main-page keeps its loading view), except in "loads"; a step
// whose failure start-up survives handles it itself (tolerated-step.ts).
// Thread rule: a page has one thread.
import type { Slice } from '@reduxjs/toolkit';
import type { ComponentType } from 'react';
import type { DomainHandlerRegistry, WindowBridge } from '../bridge';
import type { Repositories, RepositoryName, RepositoryStep, SqlPort } from '../db';
import type { DomainBuses } from '../events';
import type { WindowRole } from '../native';
import type { WindowPorts } from './ports';
import type { WindowStore } from './store';

export const PHASES_BEFORE_ROUTES = ['ports', 'services', 'handlers', 'readModels', 'session'] as const;
export const PHASES_AFTER_ROUTES = ['runtime', 'loads', 'automation'] as const;
export const STARTUP_PHASES = ['load', ...PHASES_BEFORE_ROUTES, ...PHASES_AFTER_ROUTES] as const;
export type StartupPhase = (typeof STARTUP_PHASES)[number];

/** The phases that run only in "main-page". */
export const MAIN_ONLY_PHASES: ReadonlySet<StartupPhase> = new Set(['services', 'handlers', 'runtime', 'automation']);
/** The phase whose steps run all at once. */
export const PARALLEL_PHASE: StartupPhase = 'loads';

/** What every step sees of its window: one set of objects per window, made
 *  when the window starts. A feature adds what it keeps for its later steps
 *  by declaration merging, as on WindowPorts. */
export interface StartupContext {
  readonly role: WindowRole;
  readonly isMain: boolean;
  readonly store: WindowStore;
  readonly bridge: WindowBridge;
  readonly buses: DomainBuses;
  readonly ports: WindowPorts;
  readonly handlers: DomainHandlerRegistry;
  // main-page only, from its repositories on.
  db?: SqlPort;
  repositories?: Repositories;
}

export type LoadStep = (ctx: StartupContext) => void | (() => void);
export type StartupStep = (ctx: StartupContext) => void | Promise<void>;

export type FeatureSteps = { load?: LoadStep } & { [P in Exclude<StartupPhase, 'load'>]?: StartupStep };

/** One language's texts: flat camelCase keys, or a group of them. */
export interface LocaleTable {
  [key: string]: string | LocaleTable;
}
export interface FeatureLocales {
  en: LocaleTable;
  zh: LocaleTable;
  ja: LocaleTable;
}

export interface FeatureDescriptor {
  readonly name: string;
  // Combined into the window's store under their own names.
  readonly slices?: readonly Slice[];
  // The same keys in each language; no two features share a key.
  readonly locales?: FeatureLocales;
  // Steps run last in a repository's initialisation (main-page).
  readonly repositorySteps?: Partial<Record<RepositoryName, RepositoryStep>>;
  // Rendered once in every window's router, before the routes: the hosts of
  // toasts and dialogs that any page may raise.
  readonly hosts?: readonly ComponentType[];
  readonly steps?: FeatureSteps;
}
