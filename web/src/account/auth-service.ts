// The signed-in session of main-page: sign-in with a Google credential or
// an e-mail code, the stored record and its restore at start-up, the token
// refresh the account client calls on an expired token, logout, and the
// auth events every window follows.
//
// Guaranteed: a record is used only under the base URL that issued it (a
// restore removes one of another address; a refresh or a logout sends it
// nowhere else); restore settles within RESTORE_DEADLINE_MS of its first
// request however many it takes, a service that does not answer counting
// as unreachable; a refresh the service refuses ends the session, one that
// cannot reach the service leaves it; no token reaches the log.
// Not guaranteed: that the record survives the run when the keyring is away
// (the session then lives in memory only).
// Thread rule: a page has one thread.
import type { DomainBus, AuthEvents } from '../events';
import type { AccountClient, AccountLog, AuthContext } from './account-client';
import { makeApiError, type ApiError, type ApiResult } from './api-error';
import { AuthEventType } from './auth-events';
import {
  mapIdentities,
  primaryEmailOf,
  type AccountCredential,
  type AuthState,
  type Identity,
  type Session,
} from './auth-types';
import type { DeviceIdentity } from './device-identity';
import type { AuthRecovery } from './session';
import type { SessionRecordStore, StoredSession } from './session-store';

export const RESTORE_DEADLINE_MS = 15_000;
export const NO_PRIMARY_EMAIL = 'No primary email found';
export const AUTH_SESSION_REQUIRED = 'Auth session required';
const DEVICE_TYPE = 0;
// The service's code for a desktop of this kind; the Linux build keeps it.
const DEVICE_SYS_TYPE = 2;
// fixed-text: the device name the service shows when the system gives none.
const FALLBACK_DEVICE_NAME = 'Windows-PC';

export type StateEvent =
  | typeof AuthEventType.SIGNED_IN
  | typeof AuthEventType.SESSION_RESTORED
  | typeof AuthEventType.LOGGED_OUT
  | typeof AuthEventType.IDENTITIES_CHANGED
  | typeof AuthEventType.PROFILE_CHANGED
  | typeof AuthEventType.DELETED;

export interface RequiredSession extends AuthContext {
  email: string;
}

export interface AuthServiceDeps {
  client: AccountClient;
  store: SessionRecordStore;
  bus: DomainBus<AuthEvents>;
  device: DeviceIdentity;
  acceptLanguage: () => string;
  log: AccountLog;
  restoreDeadlineMs?: number;
}

class DeadlineError extends Error {}

interface RestoreDeadline {
  // The step, or the deadline's error once it passed (the step's signal aborted).
  within<T>(run: (signal: AbortSignal) => Promise<T>): Promise<T>;
  stop(): void;
}

const distinct = <T>(list: readonly T[]): T[] => [...new Set(list)];
const text = (v: unknown): string => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));

export class AuthService {
  private state: AuthState = { status: 'guest', identities: [] };
  private version = 0;

  constructor(private readonly deps: AuthServiceDeps) {
    deps.client.setAuthContextProvider(() => this.getAuthContext());
    deps.client.setTokenRefresher(() => this.refreshAccessToken());
  }

  // ---- views ----

  getState(): AuthState {
    return { ...this.state, identities: [...this.state.identities] };
  }
  getSessionView(): Session | undefined {
    return this.state.session ? { ...this.state.session } : undefined;
  }
  listIdentities(): Identity[] {
    return [...this.state.identities];
  }
  currentUserId(): number | undefined {
    return this.state.status === 'authenticated' ? this.state.session?.userId : undefined;
  }
  getAuthContext(): AuthContext | undefined {
    const s = this.state.session;
    if (!s) return undefined;
    return { accessToken: s.accessToken, deviceId: s.deviceId, deviceUuid: s.deviceUuid, traceId: s.traceId, userId: s.userId, baseUrl: s.baseUrl };
  }
  requireSession(): ApiResult<RequiredSession> {
    const context = this.getAuthContext();
    if (!context || this.state.status !== 'authenticated') return { ok: false, error: makeApiError(0, AUTH_SESSION_REQUIRED, 'toast') };
    return { ok: true, data: { ...context, email: this.state.session?.email ?? '' } };
  }

  // ---- state changes ----

  private transition(next: AuthState, event: StateEvent): void {
    const previousStatus = this.state.status;
    const previousUserId = this.state.session?.userId;
    this.state = next;
    this.version += 1;
    const userId = next.session?.userId ?? previousUserId;
    this.deps.bus.publish(
      event,
      { identityProviders: distinct(next.identities.map((i) => i.provider)), nextStatus: next.status, previousStatus, userId },
      { aggregateId: userId !== undefined ? String(userId) : 'auth', version: this.version },
    );
  }

  private async keep(record: StoredSession): Promise<void> {
    try {
      await this.deps.store.write(record);
    } catch (e) {
      // The session goes on in memory for this run.
      this.deps.log.warn('[auth-session] ' + (e instanceof Error ? e.message : String(e)));
    }
  }

  async finishSignIn(session: Session, identities: Identity[]): Promise<void> {
    const provider = (session.provider as string) === 'refresh_token' ? 'email' : session.provider;
    const { email: _email, userName: _name, ...stored } = { ...session, provider };
    await this.keep(stored);
    this.transition({ status: 'authenticated', session: { ...session, provider }, identities }, AuthEventType.SIGNED_IN);
  }

  async endSession(event: StateEvent = AuthEventType.LOGGED_OUT): Promise<void> {
    await this.deps.store.remove();
    this.transition({ status: 'guest', identities: [] }, event);
  }

  replaceIdentities(identities: Identity[]): void {
    const email = primaryEmailOf(identities);
    const session = this.state.session && email ? { ...this.state.session, email } : this.state.session;
    this.transition({ ...this.state, session, identities }, AuthEventType.IDENTITIES_CHANGED);
  }

  setUserName(userName: string): void {
    const session = this.state.session ? { ...this.state.session, userName } : undefined;
    this.transition({ ...this.state, session }, AuthEventType.PROFILE_CHANGED);
  }

  // ---- sign-in ----

  async signIn(credential: AccountCredential): Promise<ApiResult<{ session: Session }>> {
    const { client, log } = this.deps;
    log.info('[auth-direct-port] sign-in start provider=' + credential.provider);
    const [deviceUuid, deviceName] = await Promise.all([this.deps.device.uuid(), this.deps.device.name()]);
    log.info('[auth-direct-port] sign-in device ready');
    const baseUrl = client.currentServerBaseUrl();
    const body = {
      provider: credential.provider,
      ...(credential.provider === 'google'
        ? { provider_token: credential.providerToken }
        : { provider_email: credential.email, email_code: credential.emailCode }),
      device_uuid: deviceUuid,
      device_type: DEVICE_TYPE,
      device_sys_type: DEVICE_SYS_TYPE,
      device_name: deviceName || FALLBACK_DEVICE_NAME,
      language: this.deps.acceptLanguage() || 'zh-CN',
      ...(await client.appVersionFields()),
    };
    log.info('[auth-direct-port] sign-in http start');
    const reply = await client.postEncrypted<Record<string, unknown>>('sign_in', body, null);
    log.info('[auth-direct-port] sign-in http finish ok=' + reply.ok);
    if (!reply.ok) return reply;
    const d = reply.data;
    const stored: StoredSession = {
      userId: Number(d.user_id),
      deviceId: Number(d.device_id),
      deviceUuid: text(d.device_uuid) || deviceUuid,
      provider: d.provider === 'google' ? 'google' : 'email',
      accessToken: text(d.access_token),
      refreshToken: text(d.refresh_token),
      traceId: text(d.trace_id),
      baseUrl,
    };
    log.info('[auth-direct-port] sign-in fetch-identities start');
    const listed = await client.postEncrypted('identities', {}, stored.accessToken);
    if (!listed.ok) return listed;
    const identities = mapIdentities(listed.data);
    const email = primaryEmailOf(identities);
    if (!email) return { ok: false, error: makeApiError(0, NO_PRIMARY_EMAIL, 'toast') };
    const session: Session = { ...stored, email };
    await this.finishSignIn(session, identities);
    log.info('[auth-direct-port] sign-in finish-session ok=true');
    return { ok: true, data: { session } };
  }

  // ---- restore ----

  /** One deadline for a whole restore: every step races the same timer,
   *  so identities, refresh and identities again wait at most that long in
   *  all, and a step after the deadline never runs. */
  private restoreDeadline(): RestoreDeadline {
    const controller = new AbortController();
    const ms = this.deps.restoreDeadlineMs ?? RESTORE_DEADLINE_MS;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const expired = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        const e = new DeadlineError(`account service did not answer within ${ms} ms`);
        controller.abort(e);
        reject(e);
      }, ms);
    });
    expired.catch(() => {});
    return {
      within: (run) => (controller.signal.aborted ? expired : Promise.race([run(controller.signal), expired])),
      stop: () => clearTimeout(timer),
    };
  }

  private deferred(record: StoredSession, why: unknown): AuthRecovery {
    this.deps.log.warn('[auth-direct-port] restore deferred: ' + (why instanceof Error ? why.message : String(why)));
    const session: Session = { ...record, email: '' };
    this.transition({ status: 'authenticated', session, identities: [] }, AuthEventType.SESSION_RESTORED);
    return { status: 'deferred', activeUserId: record.userId, reason: 'networkUnavailable', state: this.getState() };
  }

  private async fallBack(): Promise<AuthRecovery> {
    await this.endSession(AuthEventType.LOGGED_OUT);
    return { status: 'guestFallback', state: this.getState() };
  }

  private async verified(identities: Identity[], email: string, deadline: RestoreDeadline): Promise<AuthRecovery> {
    let stored: StoredSession | undefined;
    try {
      stored = await deadline.within(() => this.deps.store.read());
    } catch {
      // The service answered in time; the record in memory stands for the late store.
    }
    const current = stored ?? this.state.session;
    if (!current) return this.fallBack();
    const session: Session = { ...current, email };
    this.transition({ status: 'authenticated', session, identities }, AuthEventType.SESSION_RESTORED);
    return { status: 'verified', activeUserId: session.userId, state: this.getState() };
  }

  async restoreSession(): Promise<AuthRecovery> {
    const record = await this.deps.store.read();
    if (!record) return { status: 'guestFallback', state: this.getState() };
    const base = safe(() => this.deps.client.currentServerBaseUrl());
    if (record.baseUrl !== base) {
      // Tokens of another address never follow a changed base URL.
      this.deps.log.warn('[auth-direct-port] restore dropped a session issued by another base URL');
      await this.deps.store.remove();
      return { status: 'guestFallback', state: this.getState() };
    }
    this.state = { status: 'restoring', session: { ...record, email: '' }, identities: [] };
    const deadline = this.restoreDeadline();
    try {
      return await this.restoreWithin(record, deadline);
    } finally {
      deadline.stop();
    }
  }

  private async restoreWithin(record: StoredSession, deadline: RestoreDeadline): Promise<AuthRecovery> {
    let listed: ApiResult<Record<string, unknown>>;
    try {
      listed = await deadline.within((signal) => this.deps.client.postEncrypted('identities', {}, record.accessToken, { signal }));
    } catch (e) {
      return this.deferred(record, e);
    }
    if (listed.ok) return this.acceptIdentities(listed.data, deadline);
    if (listed.error.errCode !== 1004) return this.fallBack();
    return this.restoreByRefresh(record, deadline);
  }

  private async acceptIdentities(payload: unknown, deadline: RestoreDeadline): Promise<AuthRecovery> {
    const identities = mapIdentities(payload);
    const email = primaryEmailOf(identities);
    return email ? this.verified(identities, email, deadline) : this.fallBack();
  }

  private async restoreByRefresh(record: StoredSession, deadline: RestoreDeadline): Promise<AuthRecovery> {
    let refreshed: ApiResult<Record<string, unknown>>;
    try {
      // The client's own refresh may have been refused and ended the session.
      if (!(await deadline.within(() => this.deps.store.read()))) return { status: 'guestFallback', state: this.getState() };
      refreshed = await deadline.within((signal) => this.requestRefresh(record, signal));
    } catch (e) {
      return this.deferred(record, e);
    }
    if (!refreshed.ok) return this.fallBack();
    const renewed = renewedRecord(record, refreshed.data);
    let listed: ApiResult<Record<string, unknown>>;
    try {
      await deadline.within(() => this.keep(renewed));
      listed = await deadline.within((signal) => this.deps.client.postEncrypted('identities', {}, renewed.accessToken, { signal }));
    } catch (e) {
      return this.deferred(renewed, e);
    }
    this.state = { ...this.state, session: { ...renewed, email: '' } };
    return listed.ok ? this.acceptIdentities(listed.data, deadline) : this.fallBack();
  }

  // ---- refresh ----

  private async requestRefresh(record: StoredSession, signal?: AbortSignal): Promise<ApiResult<Record<string, unknown>>> {
    const body = {
      provider: 'refresh_token',
      provider_token: record.refreshToken,
      device_uuid: record.deviceUuid,
      device_sys_type: DEVICE_SYS_TYPE,
      ...(await this.deps.client.appVersionFields()),
    };
    return this.deps.client.postEncrypted('sign_in', body, null, signal ? { signal } : {});
  }

  /** The account client's refresher: true when a new access token is in force. */
  async refreshAccessToken(): Promise<boolean> {
    const record = await this.deps.store.read();
    if (!record) return false;
    if (!this.issuedHere(record.baseUrl, 'refresh')) return false;
    let reply: ApiResult<Record<string, unknown>>;
    try {
      reply = await this.requestRefresh(record);
    } catch (e) {
      this.deps.log.warn('[auth-direct-port] token refresh unreachable: ' + (e instanceof Error ? e.message : String(e)));
      return false;
    }
    if (!reply.ok) {
      await this.endSession(AuthEventType.LOGGED_OUT);
      return false;
    }
    const renewed = renewedRecord(record, reply.data);
    await this.keep(renewed);
    const session: Session = this.state.session
      ? { ...this.state.session, accessToken: renewed.accessToken, refreshToken: renewed.refreshToken }
      : { ...renewed, email: '' };
    this.transition({ status: 'authenticated', session, identities: this.state.identities }, AuthEventType.SESSION_RESTORED);
    return true;
  }

  /** Whether the base URL in force is the one that issued the record;
   *  logged when it is not (the request is not sent). */
  private issuedHere(issuer: string, what: string): boolean {
    if (issuer === safe(() => this.deps.client.currentServerBaseUrl())) return true;
    this.deps.log.warn(`[auth-direct-port] ${what} not sent: the session was issued by another base URL`);
    return false;
  }

  // ---- logout ----

  async logout(): Promise<{ ok: true }> {
    const record = this.state.session ?? (await this.deps.store.read());
    const token = record?.accessToken;
    if (token && this.issuedHere(record.baseUrl, 'logout')) {
      this.deps.client.postEncrypted('logout', {}, token).catch((e) => {
        this.deps.log.warn('[auth-direct-port] logout request failed: ' + (e instanceof Error ? e.message : String(e)));
      });
    }
    await this.endSession(AuthEventType.LOGGED_OUT);
    return { ok: true };
  }

  /** Whether a session exists in memory or in the store. */
  async hasSession(): Promise<boolean> {
    return this.state.session !== undefined || (await this.deps.store.read()) !== undefined;
  }
}

/** The record with the reply's new access token, and its refresh token
 *  when the service rotated it. */
function renewedRecord(record: StoredSession, data: Record<string, unknown>): StoredSession {
  const refreshToken = text(data.refresh_token);
  return { ...record, accessToken: text(data.access_token), ...(refreshToken ? { refreshToken } : {}) };
}

function safe<T>(fn: () => T): T | undefined {
  try {
    return fn();
  } catch {
    return undefined;
  }
}

export type { ApiError };
