// A start-up step whose failure the start-up survives: the failure is
// logged at warning level as "<what> failed" and "<what> failed message=" with
// its text, and the next step runs.
import { errorText, logWarn } from '../native';
import type { StartupContext, StartupStep } from './feature';

export function toleratedStep(what: string, step: StartupStep): StartupStep {
  return async (ctx: StartupContext) => {
    try {
      await step(ctx);
    } catch (e) {
      logWarn(`${what} failed`);
      logWarn(`${what} failed message=${errorText(e)}`);
    }
  };
}
