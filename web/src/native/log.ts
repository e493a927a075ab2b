// The native log: each record goes to the application's log file, standard
// output and back to the pages. A failing log call never fails its caller.
import { invokeCommand, isNativeShell } from './client';

type Level = 'debug' | 'info' | 'warn' | 'error';
// The shell's level numbers: 1 trace, 2 debug, 3 info, 4 warn, 5 error.
const LEVEL_NUMBER: Record<Level, number> = { debug: 2, info: 3, warn: 4, error: 5 };

function send(level: Level, message: string): void {
  if (!isNativeShell()) {
    // A plain browser during development: the console is the only log.
    console[level === 'debug' ? 'debug' : level](message);
    return;
  }
  invokeCommand('plugin:log|log', { level: LEVEL_NUMBER[level], message }).catch(() => {});
}

export const logDebug = (message: string) => send('debug', message);
export const logInfo = (message: string) => send('info', message);
export const logWarn = (message: string) => send('warn', message);
export const logError = (message: string) => send('error', message);

/** The text of a thrown value for a log line: an error's message, a text as
 *  it is, anything else as its JSON text. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  try {
    return JSON.stringify(e) ?? String(e);
  } catch {
    return String(e);
  }
}
