// The user's preferences as the window shows them: the "setter" slice,
// filled from the stored switches at load.
import type { FeatureDescriptor } from '../wiring';
import { loadPreferences } from './load-preferences';
import { setterSlice, type SetterState } from './setter-slice';

declare module '../wiring' {
  interface WindowState {
    setter: SetterState;
  }
}

export const preferencesFeature: FeatureDescriptor = {
  name: 'preferences',
  slices: [setterSlice],
  steps: { load: loadPreferences },
};
