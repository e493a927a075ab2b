// @vitest-environment node
// Google sign-in against the fake provider, the browser stand-in and a
// loopback listener of the native side's form.
import { createServer } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { followInBrowser } from '../../../tests/fakes/fake-browser.mjs';
import { startOAuthProvider, type FakeOAuthProvider } from '../../../tests/fakes/oauth-provider.mjs';
import { GoogleOAuth } from '../native';
import { GoogleSignIn, INVALID_GOOGLE_BASE_URL, codeChallengeOf, idTokenClaims, type LoopbackPort } from './google-sign-in';
import { memoryLog, nodeHttp } from './testing/node-http';

let provider: FakeOAuthProvider;
beforeAll(async () => {
  provider = await startOAuthProvider({ clientId: 'client-1.apps.test', clientSecret: 'shh-secret' });
});
afterAll(() => provider.close());

type Emit = (event: string, payload: unknown) => void;

// One listener per start, answering one GET and emitting its callback, as
// the native side does.
function loopback(options: { otherRequestIdFirst?: boolean } = {}) {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const emit: Emit = (event, payload) => listeners.get(event)?.forEach((h) => h(payload));
  let n = 0;
  const port: LoopbackPort = {
    async start() {
      const requestId = 'google-oauth-1-' + ++n;
      const server = createServer((req, res) => {
        res.writeHead(200, { 'content-type': 'text/html' }).end('<p>signed in</p>');
        server.close();
        if (options.otherRequestIdFirst) emit(GoogleOAuth.ERROR_EVENT, { requestId: 'someone-else', message: 'OAuth loopback timeout' });
        emit(GoogleOAuth.CALLBACK_EVENT, { requestId, url: redirectUri + req.url });
      });
      await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
      const redirectUri = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
      return { redirectUri, requestId };
    },
    async listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler as (p: unknown) => void);
      return () => void set.delete(handler as (p: unknown) => void);
    },
    openBrowser: (url) => followInBrowser(url),
  };
  return { port, emit, listenerCount: () => [...listeners.values()].reduce((k, s) => k + s.size, 0) };
}

function signIn(port: LoopbackPort, log = memoryLog()) {
  const google = new GoogleSignIn({
    config: () => ({
      googleClientId: 'client-1.apps.test',
      googleClientSecret: 'shh-secret',
      googleAuthBaseUrl: provider.baseUrl,
      googleTokenBaseUrl: provider.baseUrl,
    }),
    http: nodeHttp,
    loopback: port,
    userAgent: 'TavroDesktop/1.0.58',
    log,
  });
  return { google, log };
}

describe('Google sign-in', () => {
  it('authorizes with PKCE, exchanges the code and answers the ID token with its claims', async () => {
    const lb = loopback({ otherRequestIdFirst: true });
    const { google, log } = signIn(lb.port);
    const credential = await google.acquireGoogleCredential();
    expect(credential).toMatchObject({ provider: 'google', providerEmail: 'google.user@example.test', providerUserName: 'Google User' });
    expect(idTokenClaims(credential.providerToken)?.email).toBe('google.user@example.test');
    expect(provider.problems).toEqual([]);
    const token = provider.tokenRequests.at(-1)!;
    expect(token.order).toEqual(['client_id', 'client_secret', 'redirect_uri', 'grant_type', 'code', 'code_verifier']);
    expect(token.headers['content-type']).toBe('application/x-www-form-urlencoded');
    expect(token.headers['user-agent']).toBe('TavroDesktop/1.0.58');
    expect(Object.keys(provider.authorizations.at(-1)!)).toEqual([
      'client_id', 'redirect_uri', 'response_type', 'scope', 'state', 'code_challenge', 'code_challenge_method',
    ]);
    expect(lb.listenerCount()).toBe(0);
    expect(log.text()).not.toContain('shh-secret');
    expect(log.text()).not.toContain(token.form.code);
    expect(log.text()).not.toContain(credential.providerToken);
    expect(log.text()).toContain('[google-oauth] loopback error event matched=false');
  });

  const failures = [
    ['a wrong state', () => provider.nextAuthorization.push('wrong-state'), 'state_mismatch', 'OAuth state mismatch'],
    ['a refusal at the consent', () => provider.nextAuthorization.push('error'), 'user_cancelled', 'No authorization code in callback'],
    ['a refused exchange', () => provider.nextToken.push('400'), 'credential_exchange_failed', 'Token exchange failed: 400'],
    ['no id_token', () => provider.nextToken.push('no-id-token'), 'credential_exchange_failed', 'No id_token in response'],
  ] as const;
  it.each(failures)('%s fails with its code', async (_n, script, code, message) => {
    script();
    const { google, log } = signIn(loopback().port);
    const exchanges = provider.tokenRequests.length;
    await expect(google.acquireGoogleCredential()).rejects.toMatchObject({ name: 'GoogleOAuthError', code, message });
    // A refused exchange logs the provider's reply: still no secret or code.
    expect(log.text()).not.toContain('shh-secret');
    for (const sent of provider.tokenRequests.slice(exchanges)) expect(log.text()).not.toContain(sent.form.code);
  });

  // The browser never reaches the listener; `fire` emits what the native
  // side would for this flow (nothing: the wait times out).
  const silentFlows = [
    ['its listener error fails it with the error message', 'Address already in use', (emit: Emit) => emit(GoogleOAuth.ERROR_EVENT, { requestId: 'r-1', message: 'Address already in use' })],
    ['no callback: the time-out fails it with its own message', 'Google OAuth timeout: no callback received within 5 minutes', () => {}],
  ] as const;
  it.each(silentFlows)('a flow without a callback: %s', async (_n, message, fire) => {
    const lb = loopback();
    const port: LoopbackPort = {
      ...lb.port,
      start: async () => ({ redirectUri: 'http://127.0.0.1:9', requestId: 'r-1' }),
      openBrowser: async () => fire(lb.emit),
    };
    const google = new GoogleSignIn({
      config: () => ({ googleClientId: 'c', googleClientSecret: 's', googleAuthBaseUrl: provider.baseUrl, googleTokenBaseUrl: provider.baseUrl }),
      http: nodeHttp,
      loopback: port,
      userAgent: 'x',
      log: memoryLog(),
      waitMs: 100,
    });
    await expect(google.acquireGoogleCredential()).rejects.toThrow(message);
    expect(lb.listenerCount()).toBe(0);
  });

  const refusedBases = [
    ['plain http to another host as the token address', { googleTokenBaseUrl: 'http://oauth.example.com' }],
    ['another scheme as the authorization address', { googleAuthBaseUrl: 'ftp://accounts.example.com' }],
    ['no token address', { googleTokenBaseUrl: '' }],
  ] as const;
  it.each(refusedBases)('%s: refused before the listener, the browser or any request', async (_n, bases) => {
    const calls: string[] = [];
    const port: LoopbackPort = {
      start: async () => (calls.push('start'), { redirectUri: 'http://127.0.0.1:9', requestId: 'r-2' }),
      listen: async () => (calls.push('listen'), () => {}),
      openBrowser: async () => calls.push('browser'),
    };
    const requests = provider.authorizations.length + provider.tokenRequests.length;
    const google = new GoogleSignIn({
      config: () => ({ googleClientId: 'c', googleClientSecret: 'shh-secret', googleAuthBaseUrl: provider.baseUrl, googleTokenBaseUrl: provider.baseUrl, ...bases }),
      http: async (url) => (calls.push('http ' + url), { status: 500, statusText: '', body: new Uint8Array() }),
      loopback: port,
      userAgent: 'x',
      log: memoryLog(),
    });
    await expect(google.acquireGoogleCredential()).rejects.toThrow(INVALID_GOOGLE_BASE_URL);
    expect(calls).toEqual([]);
    expect(provider.authorizations.length + provider.tokenRequests.length).toBe(requests);
  });

  it('the code challenge is the base64url SHA-256 of the verifier', async () => {
    // RFC 7636, appendix B.
    expect(await codeChallengeOf('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk')).toBe('E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM');
  });

  it('an ID token whose payload does not decode has no claims', () => {
    expect(idTokenClaims('a.%%%.c')).toBeUndefined();
  });
});
