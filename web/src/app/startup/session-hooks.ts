// main-page's reactions to sign-in and sign-out: a restored or new session
// takes over the transcription runtime of its user; a logout or a deleted
// account stops both services' runtimes for that user. Each reaction runs
// detached, so a slow service never holds the bus.
import { AuthEventType, type DomainBuses } from '../../events/domain-buses';
import { logError, errorText } from '../../native/log';
import type { MainSummaryService, MainTranscriptionService } from './slots';

export interface SessionHookServices {
  transcription?: MainTranscriptionService;
  summary?: MainSummaryService;
  currentUserId?: () => number | null | undefined;
}

const userIdOf = (payload: unknown): number | null | undefined => {
  const p = payload as { userId?: unknown; activeUserId?: unknown } | undefined;
  const id = p?.userId ?? p?.activeUserId;
  return typeof id === 'number' && Number.isFinite(id) ? id : undefined;
};

function detached(eventType: string, run: () => Promise<unknown> | undefined): void {
  Promise.resolve()
    .then(run)
    .catch((e) => logError(`[sdk-scheduler] ${eventType} failed: ${errorText(e)}`));
}

/** Subscribes the hooks; answers the function that removes them. */
export function startSessionHooks(buses: DomainBuses, services: SessionHookServices): () => void {
  const hydrate = (eventType: string) => (event: { payload: unknown }) =>
    detached(eventType, () => {
      const activeUserId = userIdOf(event.payload) ?? services.currentUserId?.();
      if (activeUserId === undefined || activeUserId === null) return undefined;
      return services.transcription?.hydrateRuntime({ authRecovery: { activeUserId, status: 'verified' } });
    });
  const stop = (eventType: string) => (event: { payload: unknown }) =>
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
