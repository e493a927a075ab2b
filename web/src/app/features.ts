// Every feature of the window, once, in start-up order: each phase runs the
// features' steps in this order. The store, the start-up, the ports and the
// translations are built from this list alone.
import { accountFeature } from '../account';
import { filesFeature } from '../files';
import { preferencesFeature } from '../preferences';
import { fileListFeature } from '../readmodels';
import { uiFeature } from '../ui';
import type { FeatureDescriptor } from '../wiring';

export const FEATURES: readonly FeatureDescriptor[] = [
  preferencesFeature,
  uiFeature,
  // Before the domains: its handlers register first and its port is read by theirs.
  accountFeature,
  filesFeature,
  fileListFeature,
];
