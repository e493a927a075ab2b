// The session as start-up sees it: the record of how it was recovered, the
// port of the session's owner, and the main-page services that follow it.
import type { AuthState } from './auth-types';

export interface AuthRecovery {
  status: 'verified' | 'deferred' | 'guestFallback';
  activeUserId?: number | null;
  // deferred: the service could not be reached.
  reason?: 'networkUnavailable';
  // main-page: the auth state the restore left.
  state?: AuthState;
}

/** The session's owner (the auth service in main-page, its view elsewhere). */
export interface AuthSessionPort {
  // main-page: restores the saved session.
  restoreSession?(): Promise<AuthRecovery>;
  currentUserId(): number | null | undefined;
}

/** main-page's transcription and summary services, as the session drives them. */
export interface MainTranscriptionService {
  hydrateRuntime(input: { authRecovery?: AuthRecovery }): Promise<unknown>;
  stopRuntimeForLogout(input: { userId?: number | null }): Promise<unknown>;
}
export interface MainSummaryService {
  stopRuntimeForLogout(input: { userId?: number | null }): Promise<unknown>;
}

/** main-page restores the saved session; another window derives the
 *  recovery from the session's current user. */
export async function recoverSession(isMain: boolean, port: AuthSessionPort | undefined): Promise<AuthRecovery> {
  if (isMain && port?.restoreSession) return port.restoreSession();
  const userId = port?.currentUserId();
  return userId === undefined || userId === null
    ? { status: 'guestFallback', activeUserId: null }
    : { status: 'verified', activeUserId: userId };
}
