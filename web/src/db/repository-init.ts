// One initialisation per repository: run once, shared by concurrent first
// callers, forgotten on failure so that the next call tries again.
import { logDebug, logError } from '../native';

export interface RepositoryInit {
  readonly name: string;
  ensureInitialized(): Promise<void>;
}

// An error's message, else its JSON text.
function failureText(e: unknown): string {
  if (e instanceof Error) return e.message;
  try {
    return JSON.stringify(e) ?? String(e);
  } catch {
    return String(e);
  }
}

export function createRepositoryInit(name: string, init: () => Promise<void>): RepositoryInit {
  let done = false;
  let running: Promise<void> | undefined;
  return {
    name,
    ensureInitialized() {
      if (done) return Promise.resolve();
      running ??= (async () => {
        logDebug(`[repo:${name}] init start`);
        try {
          await init();
          done = true;
          logDebug(`[repo:${name}] init success`);
        } catch (e) {
          logError(`[repo:${name}] init failed: ${failureText(e)}`);
          throw e;
        } finally {
          running = undefined;
        }
      })();
      return running;
    },
  };
}
