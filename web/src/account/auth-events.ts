// The auth domain's events, each with its payload, on the window's auth bus.
// The session's events name the user when known; every "domain:auth-…"
// event is mirrored to the other windows, the login dialog's requests stay
// in their window.
export const AuthEventType = {
  SIGNED_IN: 'domain:auth-signed-in',
  SESSION_RESTORED: 'domain:auth-session-restored',
  LOGGED_OUT: 'domain:auth-logged-out',
  IDENTITIES_CHANGED: 'domain:auth-identities-changed',
  PROFILE_CHANGED: 'domain:auth-profile-changed',
  DELETED: 'domain:auth-deleted',
  LOGIN_MODAL_OPEN_REQUESTED: 'domain:login-modal-open-requested',
  LOGIN_MODAL_CLOSE_REQUESTED: 'domain:login-modal-close-requested',
} as const;

export interface SessionChanged {
  userId?: number | null;
  activeUserId?: number | null;
  [field: string]: unknown;
}

export type AuthEventDetail = Record<string, unknown>;

export interface AuthEventPayloads {
  [AuthEventType.SIGNED_IN]: SessionChanged;
  [AuthEventType.SESSION_RESTORED]: SessionChanged;
  [AuthEventType.LOGGED_OUT]: SessionChanged;
  [AuthEventType.IDENTITIES_CHANGED]: AuthEventDetail;
  [AuthEventType.PROFILE_CHANGED]: AuthEventDetail;
  [AuthEventType.DELETED]: SessionChanged;
  [AuthEventType.LOGIN_MODAL_OPEN_REQUESTED]: AuthEventDetail;
  [AuthEventType.LOGIN_MODAL_CLOSE_REQUESTED]: AuthEventDetail;
}

declare module '../events' {
  interface AuthEvents extends AuthEventPayloads {}
}
