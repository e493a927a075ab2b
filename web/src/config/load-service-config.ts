// Reading "service-settings.json" from the configuration folder over the
// built-in values. A missing file is the normal case; an unreadable or
// broken one is logged and the built-in values stay.
import { appConfigExists, appConfigReadFile, errorText, isNativeShell, logWarn } from '../native';
import { builtInServiceConfig, mergeServiceConfig, type ServiceConfig } from './service-config';

export const SERVICE_SETTINGS_FILE = 'service-settings.json';

/** The file's text, or nothing when there is none. */
export type ConfigFileReader = (name: string) => Promise<string | undefined>;

export const nativeConfigFileReader: ConfigFileReader = async (name) => {
  if (!isNativeShell() || !(await appConfigExists(name))) return undefined;
  return new TextDecoder().decode(await appConfigReadFile(name));
};

export async function loadServiceConfig(
  read: ConfigFileReader = nativeConfigFileReader,
  base: ServiceConfig = builtInServiceConfig(),
  warn: (line: string) => void = logWarn,
): Promise<ServiceConfig> {
  let text: string | undefined;
  try {
    text = await read(SERVICE_SETTINGS_FILE);
  } catch (e) {
    warn(`[service-config] ${SERVICE_SETTINGS_FILE} unreadable: ${errorText(e)}`);
    return base;
  }
  if (text === undefined) return base;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (e) {
    warn(`[service-config] ${SERVICE_SETTINGS_FILE} is not JSON: ${errorText(e)}`);
    return base;
  }
  return mergeServiceConfig(base, parsed, warn);
}
