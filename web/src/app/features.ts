// Every feature of the window, once, in start-up order: each phase runs the
// features' steps in this order. The store, the start-up, the ports and the
// translations are built from this list alone.
import { aboutFeature } from '../about';
import { accountFeature } from '../account';
import { importFeature } from '../audio-import';
import { automationFeature } from '../automation';
import { cloudFeature } from '../cloud';
import { configFeature } from '../config';
import { detailViewFeature } from '../detail-view';
import { exportFeature } from '../export';
import { filesFeature } from '../files';
import { libraryViewFeature } from '../library-view';
import { markdownFeature } from '../markdown';
import { meetingBarFeature } from '../meeting-bar';
import { meetingMonitorFeature } from '../meeting-monitor';
import { phoneTransferFeature } from '../phone-transfer';
import { settingPagesFeature } from '../pages/setting/setting-pages-feature';
import { signInFeature } from '../pages/sign-in/sign-in-feature';
import { playbackFeature } from '../playback';
import { preferencesFeature } from '../preferences';
import { searchFeature } from '../search';
import { summaryFeature } from '../summary';
import { fileListFeature } from '../readmodels';
import { recorderFeature } from '../recorder';
import { reportingFeature } from '../reporting';
import { transcriptionFeature } from '../transcription';
import { uiFeature } from '../ui';
import { updateFeature } from '../update';
import type { FeatureDescriptor } from '../wiring';

export const FEATURES: readonly FeatureDescriptor[] = [
  // First: every service address the others use.
  configFeature,
  preferencesFeature,
  uiFeature,
  // Before the domains: its handlers register first and its port is read by theirs.
  accountFeature,
  // After the account: the analytics gate reads the session.
  reportingFeature,
  cloudFeature,
  filesFeature,
  transcriptionFeature,
  summaryFeature,
  // After the services it follows: the sample before the handlers, the
  // reactions once the queues are repaired.
  automationFeature,
  // After files and transcription (its session reads both) and after the
  // automation (the meeting monitor starts after it).
  recorderFeature,
  meetingBarFeature,
  meetingMonitorFeature,
  importFeature,
  phoneTransferFeature,
  fileListFeature,
  markdownFeature,
  exportFeature,
  searchFeature,
  aboutFeature,
  settingPagesFeature,
  signInFeature,
  playbackFeature,
  libraryViewFeature,
  detailViewFeature,
  // Last: the update checks start when the window is up.
  updateFeature,
];
