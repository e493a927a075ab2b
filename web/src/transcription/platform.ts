// The platform the engine runs on, from the shell's OS service.
import { osPlatform } from '../native';

export type EnginePlatform = 'windows' | 'macos' | 'linux' | 'unknown';

export function enginePlatformOf(name: string | undefined): EnginePlatform {
  if (name === 'windows') return 'windows';
  if (name === 'macos' || name === 'ios') return 'macos';
  if (name === 'linux') return 'linux';
  return 'unknown';
}

export async function detectEnginePlatform(): Promise<EnginePlatform> {
  try {
    return enginePlatformOf(await osPlatform());
  } catch {
    return 'unknown';
  }
}
