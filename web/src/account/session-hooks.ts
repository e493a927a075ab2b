// main-page's reactions to sign-in and sign-out: a restored or new session
// takes over the transcription runtime of its user; a logout or a deleted
// account stops both services' runtimes for that user. Each reaction runs
// detached, so a slow service never holds the bus.
import type { DomainBuses } from '../events';
import { errorText, logError } from '../native';
import { AuthEventType, type SessionChanged } from './auth-events';
import type { MainSummaryService, MainTranscriptionService } from './session';

export interface SessionHookServices {
  transcription?: MainTranscriptionService;
  summary?: MainSummaryService;
  currentUserId?: () => number | null | undefined;
}

const userIdOf = (payload: SessionChanged | undefined): number | null | undefined => {
  const id = payload?.userId ?? payload?.activeUserId;
  return typeof id === 'number' && Number.isFinite(id) ? id : undefined;
};

function detached(eventType: string, run: () => Promise<unknown> | undefined): void {
  Promise.resolve()
    .then(run)
    .catch((e) => logError(`[sdk-scheduler] ${eventType} failed: ${errorText(e)}`));
}

/** Subscribes the hooks; answers the function that removes them. */
export function startSessionHooks(buses: DomainBuses, services: SessionHookServices): () => void {
  const hydrate = (eventType: string) => (event: { payload: SessionChanged }) =>
    detached(eventType, () => {
      const activeUserId = userIdOf(event.payload) ?? services.currentUserId?.();
      if (activeUserId === undefined || activeUserId === null) return undefined;
      return services.transcription?.hydrateRuntime({ authRecovery: { activeUserId, status: 'verified' } });
    });
  const stop = (eventType: string) => (event: { payload: SessionChanged }) =>
    detached(eventType, () => {
      const userId = userIdOf(event.payload);
      return Promise.all([
        services.transcription?.stopRuntimeForLogout({ userId }),
        services.summary?.stopRuntimeForLogout({ userId }),
      ]);
    });
  const stops = [
    buses.auth.subscribe(AuthEventType.SESSION_RESTORED, hydrate(AuthEventType.SESSION_RESTORED)),
    buses.auth.subscribe(AuthEventType.SIGNED_IN, hydrate(AuthEventType.SIGNED_IN)),
    buses.auth.subscribe(AuthEventType.LOGGED_OUT, stop(AuthEventType.LOGGED_OUT)),
    buses.auth.subscribe(AuthEventType.DELETED, stop(AuthEventType.DELETED)),
  ];
  return () => stops.forEach((s) => s());
}
