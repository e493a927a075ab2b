// The user's preferences as the window shows them: the "setter" slice,
// filled from the stored switches at load; the interface language the
// settings window chooses, which main-page follows.
import { errorText, logWarn } from '../native';
import type { InterfaceLanguageSetting } from '../settings';
import type { FeatureDescriptor } from '../wiring';
import { chooseInterfaceLanguage, followLanguageChange } from './language-choice';
import { loadPreferences } from './load-preferences';
import { setterSlice, type SetterState } from './setter-slice';

export interface PreferenceActions {
  /** Stores, applies and announces the choice; throws when it cannot be stored. */
  chooseInterfaceLanguage(value: InterfaceLanguageSetting): Promise<InterfaceLanguageSetting>;
}

declare module '../wiring' {
  interface WindowState {
    setter: SetterState;
  }
  interface WindowPorts {
    // From the load phase on.
    preferences?: PreferenceActions;
  }
}

export const preferencesFeature: FeatureDescriptor = {
  name: 'preferences',
  slices: [setterSlice],
  steps: {
    load(ctx) {
      ctx.ports.preferences = {
        chooseInterfaceLanguage: (value) => chooseInterfaceLanguage(ctx.store, value, ctx.isMain),
      };
      loadPreferences(ctx);
      if (!ctx.isMain) return;
      let stopFollow: (() => void) | undefined;
      let stopped = false;
      followLanguageChange(ctx.store).then(
        (stop) => (stopped ? stop() : (stopFollow = stop)),
        (e) => logWarn(`[settings] language-change listener failed message=${errorText(e)}`),
      );
      return () => {
        stopped = true;
        stopFollow?.();
      };
    },
  },
};
