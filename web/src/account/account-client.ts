// The account service's client: the base URL in force, the common headers
// with the signed-in user's bearer, the enciphered POST and its reply
// envelope, and one refresh-and-retry when the service says the access
// token expired. One per window, handed down through the start-up context.
//
// Guaranteed: a bearer is sent only to an endpoint on the base URL's own
// host, and a session's token only while the base URL is the one that
// issued it; at most one refresh and one repeat per call; no token, code or
// secret is written to the log.
// Not guaranteed: that a transport failure is an ApiError (it is thrown).
// Thread rule: a page has one thread.
import { currentServerBaseUrl, type ServiceConfig } from '../config';
import { INVALID_SERVER_BASE_URL, getRequestLanguage, normalizeServerBaseUrl, writeDeveloperServerBaseUrl } from '../settings';
import { errorText, logDebug, logInfo, logWarn } from '../native';
import { ACCESS_TOKEN_EXPIRED, isApiResponseError, makeApiError, type ApiResult } from './api-error';
import { nativeHttp, replyText, type HttpPort } from './account-http';
import { decryptAccountMessage, encryptAccountMessage, makeNonce } from './cipher';

export type TokenSource = 'context' | 'override' | 'disabled';

/** The session's view that requests carry; baseUrl is the address that issued it. */
export interface AuthContext {
  accessToken: string;
  deviceId: number;
  deviceUuid: string;
  traceId: string;
  userId: number;
  baseUrl?: string;
}

export interface Endpoint {
  path: string;
  url: string;
  takesBearer: boolean;
}

export interface NonceRequest {
  headers: Record<string, string>;
  nonce: string;
  path: string;
  shouldInjectBearer: boolean;
  url: string;
}

export interface PostOptions {
  // Aborts the request (and its repeat) where it stands.
  signal?: AbortSignal;
}

export interface AccountLog {
  info(line: string): void;
  warn(line: string): void;
  debug(line: string): void;
}

export interface AccountClientDeps {
  config: Pick<ServiceConfig, 'accountBaseUrl' | 'accountIv'>;
  http?: HttpPort;
  // The build's version text for the User-Agent.
  buildVersion?: string;
  // The version the window shell reports (read once, for the sign-in fields).
  shellVersion?: () => Promise<string>;
  acceptLanguage?: () => string;
  log?: AccountLog;
  nonce?: () => string;
}

// Connect time-out of every enciphered request; the service answers in its
// own time once connected.
export const CONNECT_TIMEOUT_MS = 15_000;
const TEXT_CONTENT_TYPE = 'text/plain;charset=UTF-8';
const DEBUG_BODY_PATHS = new Set(['intelligent_summary', 'cloud_transcription_async_status']);
const LIFECYCLE_PATHS = new Set(['cloud_transcription_async_submit', 'cloud_transcription_async_status']);

const nativeLog: AccountLog = { info: logInfo, warn: logWarn, debug: logDebug };

const sourceOf = (tokenOverride: string | null | undefined): TokenSource =>
  tokenOverride === undefined ? 'context' : tokenOverride === null ? 'disabled' : 'override';

const hostOf = (url: string): string | undefined => {
  try {
    return new URL(url).host;
  } catch {
    return undefined;
  }
};

/** The service's User-Agent for a build version ("0.1.0" when empty). */
export const userAgentOf = (version: string): string => 'TavroDesktop/' + (version || '0.1.0');

/** app_version_code of a major.minor.patch version with an optional "-" or
 *  "+" suffix; nothing for any other form. */
export function appVersionCode(version: string): number | undefined {
  const m = /^(\d+)\.(\d+)\.(\d+)(?:[-+].*)?$/.exec(version);
  if (!m) return undefined;
  return Number(m[1]) * 10000 + Number(m[2]) * 100 + Number(m[3]);
}

export class AccountClient {
  private contextProvider: () => AuthContext | undefined = () => undefined;
  private refresher: (() => Promise<boolean>) | undefined;
  private shellVersionText: Promise<string> | undefined;
  private readonly http: HttpPort;
  private readonly log: AccountLog;

  constructor(private readonly deps: AccountClientDeps) {
    this.http = deps.http ?? nativeHttp;
    this.log = deps.log ?? nativeLog;
  }

  setAuthContextProvider(fn: () => AuthContext | undefined): void {
    this.contextProvider = fn;
  }
  setTokenRefresher(fn: () => Promise<boolean>): void {
    this.refresher = fn;
  }

  get iv(): string {
    return this.deps.config.accountIv;
  }

  currentServerBaseUrl(): string {
    const base = currentServerBaseUrl(this.deps.config);
    if (base === undefined) throw new Error(INVALID_SERVER_BASE_URL);
    return base;
  }

  /** Stores the about page's address override, normalised; an address that
   *  does not normalise throws "Invalid developer server base URL". */
  setDeveloperServerBaseUrl(text: string): string {
    if (text.trim() === '') throw new Error(INVALID_SERVER_BASE_URL);
    return writeDeveloperServerBaseUrl(text)!;
  }

  /** Removes the override; answers the configured address then in force. */
  clearDeveloperServerBaseUrl(): string | undefined {
    writeDeveloperServerBaseUrl(undefined);
    return normalizeServerBaseUrl(this.deps.config.accountBaseUrl);
  }

  resolveAccountEndpoint(path: string): Endpoint {
    const base = this.currentServerBaseUrl();
    if (!path.includes('://')) return { path, url: base + '/' + path, takesBearer: true };
    return { path, url: path, takesBearer: hostOf(path) !== undefined && hostOf(path) === hostOf(base) };
  }

  private contextToken(): string | undefined {
    const context = this.contextProvider();
    if (!context?.accessToken) return undefined;
    // A session issued under another address never follows a changed base URL.
    if (context.baseUrl !== undefined && context.baseUrl !== this.currentServerBaseUrl()) return undefined;
    return context.accessToken;
  }

  private userAgent(): string {
    return userAgentOf(this.deps.buildVersion ?? '');
  }

  buildAccountHeaders(
    nonce: string,
    takesBearer: boolean,
    tokenOverride?: string | null,
    callerHeaders: Record<string, string> = {},
  ): Record<string, string> {
    const headers: Record<string, string> = {
      Nonce: nonce,
      'Accept-Language': (this.deps.acceptLanguage ?? (() => getRequestLanguage().acceptLanguage))(),
    };
    const token = tokenOverride === null ? undefined : (tokenOverride ?? this.contextToken());
    if (takesBearer && token) headers.Authorization = 'Bearer ' + token;
    headers['User-Agent'] = callerHeaders['User-Agent'] ?? callerHeaders['user-agent'] ?? this.userAgent();
    return headers;
  }

  /** {app_version?, app_version_code?} from the shell's version, read once. */
  async appVersionFields(): Promise<{ app_version?: string; app_version_code?: number }> {
    this.shellVersionText ??= (this.deps.shellVersion ?? (async () => ''))().then(
      (v) => (typeof v === 'string' ? v.trim() : ''),
      () => '',
    );
    const version = await this.shellVersionText;
    if (version === '') return {};
    const code = appVersionCode(version);
    return code === undefined ? { app_version: version } : { app_version: version, app_version_code: code };
  }

  encrypt(plainText: string, nonce: string): Promise<string> {
    return encryptAccountMessage(plainText, nonce, this.iv);
  }
  decrypt(hexText: string, nonce: string): Promise<string> {
    return decryptAccountMessage(hexText, nonce, this.iv);
  }
  makeNonce(): string {
    return (this.deps.nonce ?? makeNonce)();
  }

  private lifecycle(path: string, event: string): void {
    if (LIFECYCLE_PATHS.has(path)) this.log.debug(`[http-debug] lifecycle path=${path} ${event}`);
  }

  // Single-flight: calls that meet an expired token together wait for one
  // refresh, so a rotated refresh token is never spent twice.
  private refreshing: Promise<boolean> | undefined;
  private refresh(): Promise<boolean> {
    const refresher = this.refresher;
    if (!refresher) return Promise.resolve(false);
    this.refreshing ??= refresher()
      .catch(() => false)
      .finally(() => {
        this.refreshing = undefined;
      });
    return this.refreshing;
  }

  private startRequest(path: string, tokenOverride: string | null | undefined): Endpoint {
    const endpoint = this.resolveAccountEndpoint(path);
    this.lifecycle(path, `request start url=${endpoint.url} bearer=${endpoint.takesBearer} tokenSource=${sourceOf(tokenOverride)}`);
    return endpoint;
  }

  /** After a failed first attempt: true when the token expired, the
   *  endpoint takes the bearer from a source that is not disabled, and a
   *  refresh put a new token in force. */
  private async refreshedForRetry(endpoint: Endpoint, tokenOverride: string | null | undefined, errCode: number | undefined): Promise<boolean> {
    const retry = endpoint.takesBearer && sourceOf(tokenOverride) !== 'disabled' && errCode === ACCESS_TOKEN_EXPIRED;
    this.lifecycle(endpoint.path, `retry decision retry=${retry}`);
    if (!retry) return false;
    if (!(await this.refresh())) {
      this.lifecycle(endpoint.path, 'token refresh failed');
      return false;
    }
    this.lifecycle(endpoint.path, 'token refresh succeeded; retrying');
    return true;
  }

  async postEncrypted<T = Record<string, unknown>>(
    path: string,
    body: unknown,
    tokenOverride?: string | null,
    options: PostOptions = {},
  ): Promise<ApiResult<T>> {
    const endpoint = this.startRequest(path, tokenOverride);
    const first = await this.postOnce<T>(endpoint, body, tokenOverride, options);
    this.lifecycle(path, 'request finish ok=true');
    this.lifecycle(path, `parsed ok=${first.ok} errCode=${first.ok ? '' : first.error.errCode}`);
    if (!(await this.refreshedForRetry(endpoint, tokenOverride, first.ok ? undefined : first.error.errCode))) return first;
    const second = await this.postOnce<T>(this.resolveAccountEndpoint(path), body, undefined, options);
    this.lifecycle(path, 'request retry finish ok=true');
    return second;
  }

  private async postOnce<T>(
    endpoint: Endpoint,
    body: unknown,
    tokenOverride: string | null | undefined,
    options: PostOptions,
  ): Promise<ApiResult<T>> {
    const nonce = this.makeNonce();
    const cipherText = await this.encrypt(JSON.stringify(body ?? {}), nonce);
    const headers = this.buildAccountHeaders(nonce, endpoint.takesBearer, tokenOverride);
    headers['Content-Type'] = TEXT_CONTENT_TYPE;
    const reply = await this.http(endpoint.url, {
      method: 'POST',
      headers,
      body: cipherText,
      connectTimeoutMs: CONNECT_TIMEOUT_MS,
      ...(options.signal ? { signal: options.signal } : {}),
    });
    return this.readEnvelope<T>(endpoint.path, replyText(reply));
  }

  /** The reply envelope of an enciphered call: a failure record, or the
   *  deciphered payload; anything else throws. */
  async readEnvelope<T>(path: string, text: string): Promise<ApiResult<T>> {
    if (DEBUG_BODY_PATHS.has(path)) this.log.debug(`[http-debug] raw path=${path} body=${text}`);
    const reply = JSON.parse(text) as Record<string, unknown>;
    const status = reply?.status;
    if (status === 'error') {
      return { ok: false, error: makeApiError(reply.err_code, reply.error, reply.display_type, reply) };
    }
    if (status !== 'ok') {
      this.log.warn(`[http] invalid response status=${String(status)}`);
      throw new Error('Invalid response status: ' + String(status));
    }
    if (typeof reply.nonce !== 'string' || reply.nonce === '') {
      const msg = reply.msg;
      this.log.warn(
        `[http] encrypted response missing nonce keys=${Object.keys(reply).join(',')} hasMsg=${msg !== undefined} msgLength=${typeof msg === 'string' ? msg.length : 0}`,
      );
      throw new Error('Invalid encrypted response: missing nonce');
    }
    if (typeof reply.msg !== 'string') {
      this.log.warn('[http] encrypted response missing msg');
      throw new Error('Invalid encrypted response: missing msg');
    }
    let data: T;
    try {
      data = JSON.parse(await this.decrypt(reply.msg, reply.nonce)) as T;
    } catch (e) {
      this.log.warn(`[http] encrypted response decrypt/parse failed msgLength=${reply.msg.length} message=${errorText(e)}`);
      throw e;
    }
    if (DEBUG_BODY_PATHS.has(path)) this.log.debug(`[http-debug] decrypted path=${path} body=${JSON.stringify(data)}`);
    return { ok: true, data };
  }

  /** Hands requestFn the nonce, headers and address of one request; a
   *  thrown 1004 refreshes and calls it once more. */
  async sendWithNonce<R>(path: string, requestFn: (request: NonceRequest) => Promise<R>, tokenOverride?: string | null): Promise<R> {
    const attempt = (override: string | null | undefined) => {
      const endpoint = this.resolveAccountEndpoint(path);
      const nonce = this.makeNonce();
      return requestFn({
        headers: this.buildAccountHeaders(nonce, endpoint.takesBearer, override),
        nonce,
        path,
        shouldInjectBearer: endpoint.takesBearer,
        url: endpoint.url,
      });
    };
    const endpoint = this.startRequest(path, tokenOverride);
    try {
      const result = await attempt(tokenOverride);
      this.lifecycle(path, 'request finish ok=true');
      return result;
    } catch (e) {
      if (!(await this.refreshedForRetry(endpoint, tokenOverride, isApiResponseError(e) ? e.errCode : undefined))) throw e;
      const result = await attempt(undefined);
      this.lifecycle(path, 'request retry finish ok=true');
      return result;
    }
  }
}
