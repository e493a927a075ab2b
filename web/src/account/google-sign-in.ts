// Google sign-in for an installed application: the authorization-code flow
// with PKCE, the browser sent back to a one-shot listener on 127.0.0.1 that
// the native side opens. Answers the ID token the account service takes.
//
// Guaranteed: one pending authorization at a time (a new one replaces it);
// the callback's state must equal the pending one; the client secret and
// the tokens never reach the log; both Google addresses are https, or http
// to this machine (the account service's rule), else nothing starts.
// Not guaranteed: that the ID token is genuine (the account service checks it).
// Thread rule: a page has one thread.
import { GoogleOAuth, listenEvent, openUrl, startGoogleOAuthLoopback, type GoogleOAuthLoopbackStart } from '../native';
import { normalizeServerBaseUrl } from '../settings';
import { CONNECT_TIMEOUT_MS, type AccountLog } from './account-client';
import { isSuccessStatus, replyText, type HttpPort } from './account-http';
import type { GoogleCredential } from './auth-types';
import { bytesToHex } from './cipher';

export const CALLBACK_WAIT_MS = 300_000;
export const TIMEOUT_MESSAGE = 'Google OAuth timeout: no callback received within 5 minutes';
export const INVALID_GOOGLE_BASE_URL = 'Invalid Google OAuth base URL';

export type GoogleOAuthErrorCode = 'user_cancelled' | 'state_mismatch' | 'credential_exchange_failed';

export class GoogleOAuthError extends Error {
  constructor(
    readonly code: GoogleOAuthErrorCode,
    message: string,
  ) {
    super(message);
    this.name = 'GoogleOAuthError';
  }
}

export interface GoogleOAuthConfig {
  googleClientId: string;
  googleClientSecret: string;
  googleAuthBaseUrl: string;
  googleTokenBaseUrl: string;
}

export interface LoopbackPort {
  start(): Promise<GoogleOAuthLoopbackStart>;
  listen<T>(event: string, handler: (payload: T) => void): Promise<() => void>;
  openBrowser(url: string): Promise<unknown>;
}

export const nativeLoopback: LoopbackPort = {
  start: startGoogleOAuthLoopback,
  listen: (event, handler) => listenEvent(event, handler),
  openBrowser: openUrl,
};

export interface GoogleSignInDeps {
  config: () => GoogleOAuthConfig;
  http: HttpPort;
  loopback?: LoopbackPort;
  userAgent: string;
  log: AccountLog;
  waitMs?: number;
}

const randomHex = (bytes: number) => bytesToHex(crypto.getRandomValues(new Uint8Array(bytes)));

/** base64url of the SHA-256 of the verifier's UTF-8 bytes, without padding. */
export async function codeChallengeOf(verifier: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier)));
  let binary = '';
  for (const b of digest) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** The "email" and "name" claims of an ID token, unverified; nothing when
 *  its payload part does not decode. */
export function idTokenClaims(idToken: string): { email?: string; name?: string } | undefined {
  const part = idToken.split('.')[1];
  if (!part) return undefined;
  try {
    const b64 = part.replace(/-/g, '+').replace(/_/g, '/');
    const bytes = Uint8Array.from(atob(b64.padEnd(Math.ceil(b64.length / 4) * 4, '=')), (c) => c.charCodeAt(0));
    const claims = JSON.parse(new TextDecoder().decode(bytes)) as Record<string, unknown>;
    return {
      ...(typeof claims.email === 'string' ? { email: claims.email } : {}),
      ...(typeof claims.name === 'string' ? { name: claims.name } : {}),
    };
  } catch {
    return undefined;
  }
}

const form = (fields: Array<[string, string]>) => new URLSearchParams(fields).toString();

export class GoogleSignIn {
  private pending: { state: string; codeVerifier: string } | undefined;
  private readonly loopback: LoopbackPort;

  constructor(private readonly deps: GoogleSignInDeps) {
    this.loopback = deps.loopback ?? nativeLoopback;
  }

  async acquireGoogleCredential(): Promise<GoogleCredential> {
    const { log } = this.deps;
    log.info('[google-oauth] acquire start');
    // The token request carries the client secret and the code.
    const config = this.deps.config();
    const authBase = normalizeServerBaseUrl(config.googleAuthBaseUrl);
    const tokenBase = normalizeServerBaseUrl(config.googleTokenBaseUrl);
    if (authBase === undefined || tokenBase === undefined) {
      log.warn(`[google-oauth] acquire refused: authBase ok=${authBase !== undefined} tokenBase ok=${tokenBase !== undefined}`);
      throw new Error(INVALID_GOOGLE_BASE_URL);
    }
    const started = await this.loopback.start();
    const callback = this.waitForCallback(started.requestId);
    callback.catch(() => {});
    log.info('[google-oauth] acquire loopback-started');
    await callback.ready;
    const codeVerifier = randomHex(32);
    const state = randomHex(16);
    this.pending = { state, codeVerifier };
    log.info('[google-oauth] authorize start redirect=loopback');
    const url =
      authBase +
      '/o/oauth2/v2/auth?' +
      form([
        ['client_id', config.googleClientId],
        ['redirect_uri', started.redirectUri],
        ['response_type', 'code'],
        ['scope', 'openid email profile'],
        ['state', state],
        ['code_challenge', await codeChallengeOf(codeVerifier)],
        ['code_challenge_method', 'S256'],
      ]);
    await this.loopback.openBrowser(url);
    log.info('[google-oauth] authorize browser-opened');
    const callbackUrl = await callback;
    log.info('[google-oauth] acquire callback-received');
    const code = this.takeCode(callbackUrl);
    log.info('[google-oauth] acquire callback-parsed');
    return this.exchange({ ...config, googleTokenBaseUrl: tokenBase }, started.redirectUri, code.code, code.codeVerifier);
  }

  /** The callback URL of this requestId, or the listener's error, or the
   *  time-out; `ready` once both listeners hold. */
  private waitForCallback(requestId: string): Promise<string> & { ready: Promise<void> } {
    const { log } = this.deps;
    const stops: Array<() => void> = [];
    let timer: ReturnType<typeof setTimeout> | undefined;
    let settled = false;
    let resolve!: (url: string) => void;
    let reject!: (e: unknown) => void;
    const done = new Promise<string>((ok, fail) => {
      resolve = ok;
      reject = fail;
    });
    const finish = (run: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      stops.forEach((s) => s());
      run();
    };
    const ready = Promise.all([
      this.loopback.listen<{ requestId: string; url: string }>(GoogleOAuth.CALLBACK_EVENT, (p) => {
        const matched = p?.requestId === requestId;
        log.info('[google-oauth] loopback callback event matched=' + matched);
        if (matched) finish(() => resolve(String(p.url)));
      }),
      this.loopback.listen<{ requestId: string; message: string }>(GoogleOAuth.ERROR_EVENT, (p) => {
        const matched = p?.requestId === requestId;
        log.info('[google-oauth] loopback error event matched=' + matched);
        if (matched) finish(() => reject(new Error(String(p.message))));
      }),
    ]).then(
      (registered) => {
        stops.push(...registered);
        if (settled) registered.forEach((s) => s());
        timer = setTimeout(() => {
          log.warn('[google-oauth] loopback wait timeout');
          finish(() => reject(new Error(TIMEOUT_MESSAGE)));
        }, this.deps.waitMs ?? CALLBACK_WAIT_MS);
      },
      (e) => {
        finish(() => reject(e));
        throw e;
      },
    );
    return Object.assign(done, { ready });
  }

  private takeCode(callbackUrl: string): { code: string; codeVerifier: string } {
    const { log } = this.deps;
    const params = new URL(callbackUrl).searchParams;
    const code = params.get('code');
    const state = params.get('state');
    log.info(`[google-oauth] callback parse hasCode=${!!code} hasState=${!!state}`);
    if (!code) throw new GoogleOAuthError('user_cancelled', 'No authorization code in callback');
    const pending = this.pending;
    if (!pending || state !== pending.state) {
      this.pending = undefined;
      throw new GoogleOAuthError('state_mismatch', 'OAuth state mismatch');
    }
    this.pending = undefined;
    log.info('[google-oauth] callback state ok');
    return { code, codeVerifier: pending.codeVerifier };
  }

  private async exchange(config: GoogleOAuthConfig, redirectUri: string, code: string, codeVerifier: string): Promise<GoogleCredential> {
    const { log } = this.deps;
    log.info('[google-oauth] token exchange start');
    const reply = await this.deps.http(config.googleTokenBaseUrl + '/token', {
      method: 'POST',
      connectTimeoutMs: CONNECT_TIMEOUT_MS,
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'User-Agent': this.deps.userAgent },
      body: form([
        ['client_id', config.googleClientId],
        ['client_secret', config.googleClientSecret],
        ['redirect_uri', redirectUri],
        ['grant_type', 'authorization_code'],
        ['code', code],
        ['code_verifier', codeVerifier],
      ]),
    });
    const ok = isSuccessStatus(reply.status);
    log.info(`[google-oauth] token exchange response ok=${ok} status=${reply.status}`);
    const body = replyText(reply);
    if (!ok) {
      log.warn('[google-oauth] token exchange error body=' + body.slice(0, 500));
      throw new GoogleOAuthError('credential_exchange_failed', 'Token exchange failed: ' + reply.status);
    }
    let json: Record<string, unknown>;
    try {
      json = JSON.parse(body) as Record<string, unknown>;
    } catch {
      json = { error: 'invalid_json' };
    }
    if (json.error !== undefined || typeof json.id_token !== 'string') {
      const error = json.error !== undefined ? String(json.error) : undefined;
      log.warn('[google-oauth] token exchange invalid error=' + (error ?? 'missing_id_token'));
      throw new GoogleOAuthError('credential_exchange_failed', error ?? 'No id_token in response');
    }
    const claims = idTokenClaims(json.id_token);
    if (!claims) log.warn('[google-oauth] token id-token decode failed');
    log.info('[google-oauth] token exchange finish hasEmail=' + !!claims?.email);
    log.info('[google-oauth] acquire finish ok=true');
    return {
      provider: 'google',
      providerToken: json.id_token,
      ...(claims?.email ? { providerEmail: claims.email } : {}),
      ...(claims?.name ? { providerUserName: claims.name } : {}),
    };
  }
}
