// The update flow: the state behind the home page's update banner.
export {
  AppUpdateFlow,
  CHECK_INTERVAL_MS,
  MANIFEST_PATH,
  NO_PENDING_UPDATE,
  type AppUpdateListener,
  type AppUpdateState,
  type AppUpdateStatus,
  type PendingUpdate,
} from './app-update';
export { updateFeature } from './update-feature';
