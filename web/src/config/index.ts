// The outside services' addresses and keys: built in, overridden by the
// configuration folder's "service-settings.json", read once per window.
export { configFeature } from './config-feature';
export { loadServiceConfig, nativeConfigFileReader, SERVICE_SETTINGS_FILE, type ConfigFileReader } from './load-service-config';
export {
  builtInServiceConfig,
  buildInfo,
  currentServerBaseUrl,
  mergeServiceConfig,
  type AnalyticsConfig,
  type BuildInfo,
  type ServiceConfig,
  type ServiceLinks,
} from './service-config';
