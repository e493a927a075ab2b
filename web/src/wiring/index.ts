// How features plug into a window: the descriptor each feature exports, the
// start-up phases and context its steps see, the window's ports and store as
// features extend them.
export {
  MAIN_ONLY_PHASES,
  PARALLEL_PHASE,
  PHASES_AFTER_ROUTES,
  PHASES_BEFORE_ROUTES,
  STARTUP_PHASES,
  type FeatureDescriptor,
  type FeatureLocales,
  type FeatureSteps,
  type LoadStep,
  type LocaleTable,
  type StartupContext,
  type StartupPhase,
  type StartupStep,
} from './feature';
export type { WindowPorts } from './ports';
export { usePortsReady, useWindowPorts, WindowPortsProvider } from './ports-context';
export type { WindowState, WindowStore } from './store';
export { createWindowStore } from './window-store';
export { createStartupContext, type WindowObjects } from './context';
export { toleratedStep } from './tolerated-step';
export { languageSettingOfState, localeText } from './locale-text';
