// The auth operations as every window calls them: in main-page the local
// service, elsewhere the "auth:*" requests to main-page. main-page checks
// every payload before it reaches the service.
import type { WindowBridge } from '../bridge';
import { MAIN_WINDOW_LABEL } from '../native';
import type { AuthContext } from './account-client';
import type { AccountOperations, EmailCodeScene } from './account-operations';
import { apiResponseError, isApiResponseError, makeApiError, type ApiError, type ApiResult } from './api-error';
import type { AuthService, RequiredSession } from './auth-service';
import { isValidCredential, isWellFormedIdentity, type AccountCredential, type GoogleCredential, type Identity, type Session } from './auth-types';
import type { GoogleSignIn } from './google-sign-in';
import type { AuthRecovery } from './session';

export const AuthRequest = {
  RESTORE_SESSION: 'auth:restore-session',
  GET_SESSION_VIEW: 'auth:get-session-view',
  LIST_IDENTITIES: 'auth:list-identities',
  REQUIRE_SESSION: 'auth:require-session',
  GET_AUTH_CONTEXT: 'auth:get-auth-context',
  ACQUIRE_GOOGLE_CREDENTIAL: 'auth:acquire-google-credential',
  SEND_EMAIL_CODE: 'auth:send-email-code',
  VERIFY_PREVIEW: 'auth:verify-preview',
  SIGN_IN: 'auth:sign-in',
  LOGOUT: 'auth:logout',
  FINISH_BIND: 'auth:finish-bind',
  BIND_IDENTITY: 'auth:bind-identity',
  UNBIND_IDENTITY: 'auth:unbind-identity',
  CHANGE_EMAIL: 'auth:change-email',
  CHANGE_USER_NAME: 'auth:change-user-name',
  DELETE_ACCOUNT: 'auth:delete-account',
  // The session removed here alone, no request to any host: before the
  // account service's address changes, so no token reaches another host.
  DISCARD_SESSION: 'auth:discard-session',
} as const;

export type CommandFailure = { ok: false; error: { code: string; message: string; errCode?: number; displayType?: string; payload?: unknown } };
export type CommandReply = { ok: true } | CommandFailure;

export interface AuthCommandPort {
  restoreSession(): Promise<{ ok: true; data: AuthRecovery }>;
  getSessionView(): Promise<Session | undefined>;
  listIdentities(): Promise<Identity[]>;
  requireSession(): Promise<ApiResult<RequiredSession>>;
  getAuthContext(): Promise<AuthContext | undefined>;
  acquireGoogleCredential(): Promise<ApiResult<GoogleCredential>>;
  sendEmailCode(input: { email: string; scene: EmailCodeScene }): Promise<ApiResult<{ expireSeconds: number }>>;
  verifyPreview(credential: AccountCredential): Promise<ApiResult<{ ok: true }>>;
  signIn(credential: AccountCredential): Promise<ApiResult<{ session: Session }>>;
  logout(): Promise<{ ok: true }>;
  finishBind(input: { session: Session; identities: Identity[] }): Promise<ApiResult<{ ok: true }> | { ok: true }>;
  bindIdentity(input: { currentCredential: AccountCredential; newCredential: AccountCredential }): Promise<void>;
  unbindIdentity(input: { providerToUnbind: 'google' | 'apple'; currentCredential: AccountCredential }): Promise<void>;
  changeEmail(input: { currentCredential: AccountCredential; newEmailCredential: AccountCredential }): Promise<void>;
  changeUserName(input: { userName: string }): Promise<{ userName: string }>;
  deleteAccount(): Promise<void>;
  discardSession(): Promise<{ ok: true }>;
}

const failure = (message: string): { ok: false; error: ApiError } => ({ ok: false, error: makeApiError(0, message, 'toast') });
const invalid = (message: string): CommandFailure => ({ ok: false, error: { code: 'INVALID_PAYLOAD', message } });
const messageOf = (e: unknown): string | undefined =>
  e instanceof Error && e.message ? e.message : typeof e === 'string' && e ? e : undefined;

/** A thrown value as the result failure of the plain operations. */
function asResultFailure(e: unknown): { ok: false; error: ApiError } {
  if (isApiResponseError(e)) return { ok: false, error: e.record };
  return failure(messageOf(e) ?? 'Unknown auth command error');
}

/** A thrown value as the failure of bind, unbind, change-email and delete. */
function asCommandFailure(e: unknown): CommandFailure {
  if (isApiResponseError(e)) {
    const r = e.record;
    return { ok: false, error: { code: 'AUTH_CMD_ERROR', displayType: r.displayType, errCode: r.errCode, message: r.message, payload: r.payload } };
  }
  return { ok: false, error: { code: 'AUTH_CMD_ERROR', message: messageOf(e) ?? 'Unknown auth command error' } };
}

const text = (v: unknown): v is string => typeof v === 'string' && v !== '';
const isCompleteSession = (s: unknown): s is Session => {
  if (!s || typeof s !== 'object') return false;
  const v = s as Record<string, unknown>;
  return (
    typeof v.userId === 'number' &&
    typeof v.deviceId === 'number' &&
    [v.deviceUuid, v.accessToken, v.refreshToken, v.traceId, v.email].every(text) &&
    ['google', 'email', 'refresh_token'].includes(String(v.provider))
  );
};

/** main-page's requests, each checked, each answering its reply form. */
export function localAuthHandlers(
  auth: AuthService,
  ops: AccountOperations,
  google: GoogleSignIn,
  currentBaseUrl: () => string,
): Record<string, (payload: unknown) => Promise<unknown>> {
  const guard = async <T>(run: () => Promise<T>) => {
    try {
      return await run();
    } catch (e) {
      return asResultFailure(e);
    }
  };
  const command = async (run: () => Promise<unknown>): Promise<CommandReply> => {
    try {
      await run();
      return { ok: true };
    } catch (e) {
      return asCommandFailure(e);
    }
  };
  const p = (payload: unknown) => (payload && typeof payload === 'object' ? (payload as Record<string, unknown>) : {});
  return {
    [AuthRequest.RESTORE_SESSION]: async () => ({ ok: true, data: await auth.restoreSession() }),
    [AuthRequest.GET_SESSION_VIEW]: async () => auth.getSessionView() ?? null,
    [AuthRequest.LIST_IDENTITIES]: async () => auth.listIdentities(),
    [AuthRequest.REQUIRE_SESSION]: async () => auth.requireSession(),
    [AuthRequest.GET_AUTH_CONTEXT]: async () => auth.getAuthContext() ?? null,
    [AuthRequest.ACQUIRE_GOOGLE_CREDENTIAL]: () => guard(async () => ({ ok: true, data: await google.acquireGoogleCredential() })),
    [AuthRequest.SEND_EMAIL_CODE]: (payload) =>
      guard(async () => {
        const { email, scene } = p(payload);
        if (!text(email) || !['sign_in', 'preview', 'bind'].includes(String(scene))) return failure('Invalid sendEmailCode payload');
        return ops.sendEmailCode(email, scene as EmailCodeScene);
      }),
    [AuthRequest.VERIFY_PREVIEW]: (payload) =>
      guard(async () => (isValidCredential(payload) ? ops.verifyPreview(payload) : failure('Invalid verifyPreview payload'))),
    [AuthRequest.SIGN_IN]: (payload) =>
      guard(async () => (isValidCredential(payload) ? auth.signIn(payload) : failure('Invalid signIn payload'))),
    [AuthRequest.LOGOUT]: () => auth.logout(),
    [AuthRequest.FINISH_BIND]: (payload) =>
      guard(async () => {
        const { session, identities } = p(payload);
        if (!isCompleteSession(session) || !Array.isArray(identities) || !identities.every(isWellFormedIdentity))
          return failure('Invalid finishBind payload');
        return ops.finishBind({ ...session, baseUrl: text(session.baseUrl) ? session.baseUrl : currentBaseUrl() }, identities);
      }),
    [AuthRequest.BIND_IDENTITY]: async (payload) => {
      const { currentCredential, newCredential } = p(payload);
      if (!isValidCredential(currentCredential) || !isValidCredential(newCredential)) return invalid('Invalid bindIdentity payload');
      return command(() => ops.bindIdentity({ currentCredential, newCredential }));
    },
    [AuthRequest.UNBIND_IDENTITY]: async (payload) => {
      const { providerToUnbind, currentCredential } = p(payload);
      if (!['google', 'apple'].includes(String(providerToUnbind)) || !isValidCredential(currentCredential))
        return invalid('Invalid unbindIdentity payload');
      return command(() => ops.unbindIdentity({ providerToUnbind: providerToUnbind as 'google' | 'apple', currentCredential }));
    },
    [AuthRequest.CHANGE_EMAIL]: async (payload) => {
      const { currentCredential, newEmailCredential } = p(payload);
      if (!isValidCredential(currentCredential) || !isValidCredential(newEmailCredential) || newEmailCredential.provider !== 'email')
        return invalid('Invalid changeEmail payload');
      return command(() => ops.changeEmail({ currentCredential, newEmailCredential }));
    },
    [AuthRequest.CHANGE_USER_NAME]: (payload) =>
      guard(async () => {
        const { userName } = p(payload);
        if (typeof userName !== 'string') return failure('Invalid changeUserName payload');
        return { ok: true, data: await ops.changeUserName(userName) };
      }),
    [AuthRequest.DELETE_ACCOUNT]: () => command(() => ops.deleteAccount()),
    [AuthRequest.DISCARD_SESSION]: async () => {
      await auth.endSession();
      return { ok: true };
    },
  };
}

export async function registerAuthHandlers(
  bridge: WindowBridge,
  handlers: Record<string, (payload: unknown) => Promise<unknown>>,
  log: (line: string) => void,
): Promise<void> {
  log('[auth-main-handler] register handlers on main-page');
  await Promise.all(Object.entries(handlers).map(([event, run]) => bridge.registerHandler(event, run)));
}

/** A failed command reply thrown: the service's error when it has a display type. */
function throwCommandFailure(reply: CommandReply | undefined): void {
  if (!reply || reply.ok) return;
  const e = reply.error;
  if (e.displayType !== undefined) throw apiResponseError(e.errCode, e.message, e.displayType, e.payload);
  throw new Error(e.message);
}

/** The auth operations of the windows other than main-page. */
export class AuthCommandProxy implements AuthCommandPort {
  constructor(
    private readonly bridge: WindowBridge,
    private readonly handlers?: Record<string, (payload: unknown) => Promise<unknown>>,
  ) {}

  private call<T>(event: string, payload?: unknown): Promise<T> {
    // main-page calls its own handlers, so both sides answer the same forms.
    const local = this.handlers?.[event];
    return (local ? local(payload) : this.bridge.request(MAIN_WINDOW_LABEL, event, payload)) as Promise<T>;
  }
  restoreSession() {
    return this.call<{ ok: true; data: AuthRecovery }>(AuthRequest.RESTORE_SESSION);
  }
  async getSessionView() {
    return (await this.call<Session | null>(AuthRequest.GET_SESSION_VIEW)) ?? undefined;
  }
  listIdentities() {
    return this.call<Identity[]>(AuthRequest.LIST_IDENTITIES).catch(() => []);
  }
  requireSession() {
    return this.call<ApiResult<RequiredSession>>(AuthRequest.REQUIRE_SESSION);
  }
  async getAuthContext() {
    return (await this.call<AuthContext | null>(AuthRequest.GET_AUTH_CONTEXT)) ?? undefined;
  }
  acquireGoogleCredential() {
    return this.call<ApiResult<GoogleCredential>>(AuthRequest.ACQUIRE_GOOGLE_CREDENTIAL);
  }
  sendEmailCode(input: { email: string; scene: EmailCodeScene }) {
    return this.call<ApiResult<{ expireSeconds: number }>>(AuthRequest.SEND_EMAIL_CODE, input);
  }
  verifyPreview(credential: AccountCredential) {
    return this.call<ApiResult<{ ok: true }>>(AuthRequest.VERIFY_PREVIEW, credential);
  }
  signIn(credential: AccountCredential) {
    return this.call<ApiResult<{ session: Session }>>(AuthRequest.SIGN_IN, credential);
  }
  logout() {
    return this.call<{ ok: true }>(AuthRequest.LOGOUT);
  }
  finishBind(input: { session: Session; identities: Identity[] }) {
    return this.call<ApiResult<{ ok: true }> | { ok: true }>(AuthRequest.FINISH_BIND, input);
  }
  async bindIdentity(input: { currentCredential: AccountCredential; newCredential: AccountCredential }) {
    throwCommandFailure(await this.call<CommandReply>(AuthRequest.BIND_IDENTITY, input));
  }
  async unbindIdentity(input: { providerToUnbind: 'google' | 'apple'; currentCredential: AccountCredential }) {
    throwCommandFailure(await this.call<CommandReply>(AuthRequest.UNBIND_IDENTITY, input));
  }
  async changeEmail(input: { currentCredential: AccountCredential; newEmailCredential: AccountCredential }) {
    throwCommandFailure(await this.call<CommandReply>(AuthRequest.CHANGE_EMAIL, input));
  }
  async changeUserName(input: { userName: string }) {
    const reply = await this.call<ApiResult<{ userName: string }>>(AuthRequest.CHANGE_USER_NAME, input);
    if (!reply.ok) throw new Error(reply.error.message);
    return reply.data;
  }
  async deleteAccount() {
    throwCommandFailure(await this.call<CommandReply>(AuthRequest.DELETE_ACCOUNT));
  }
  discardSession() {
    return this.call<{ ok: true }>(AuthRequest.DISCARD_SESSION);
  }
}
