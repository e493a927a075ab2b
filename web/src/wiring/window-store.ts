// The window's store, built from the features' slices: each under its own
// name, none of them known here.
import { combineSlices, configureStore, type Reducer } from '@reduxjs/toolkit';
import type { FeatureDescriptor } from './feature';
import type { WindowState, WindowStore } from './store';

export function createWindowStore(features: readonly FeatureDescriptor[]): WindowStore {
  const slices = features.flatMap((f) => f.slices ?? []);
  const names = slices.map((s) => s.reducerPath);
  const twice = names.find((n, i) => names.indexOf(n) !== i);
  if (twice !== undefined) throw new Error(`two slices named "${twice}"`);
  const reducer = (slices.length ? combineSlices(...slices) : (state: object = {}) => state) as unknown as Reducer<WindowState>;
  return configureStore({
    reducer,
    // Domain records and ports pass through actions as they are.
    middleware: (getDefault) => getDefault({ serializableCheck: false }),
  });
}
