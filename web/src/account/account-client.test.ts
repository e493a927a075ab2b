// The account client against the fake account service on 127.0.0.1.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startAccountService, type FakeAccountService } from '../../../tests/fakes/account-service.mjs';
import { idTokenFor } from '../../../tests/fakes/oauth-provider.mjs';
import { writeDeveloperServerBaseUrl } from '../settings';
import { AccountClient, appVersionCode, type AuthContext } from './account-client';
import type { HttpPort } from './account-http';
import { countingHttp, memoryLog, nodeHttp } from './testing/node-http';
import { signInByEmail } from './testing/signed-in';

let fake: FakeAccountService;
beforeAll(async () => {
  fake = await startAccountService();
});
afterAll(() => fake.close());
beforeEach(() => {
  fake.requests.length = 0;
  localStorage.clear();
});

const signedIn = (client: AccountClient, email = 'ana@example.test'): Promise<AuthContext> => signInByEmail(client, fake, email);

// A refresher that answers true after `wait`, counting its runs.
function countRefreshes(client: AccountClient, wait: () => Promise<unknown> = async () => {}) {
  const counter = { count: 0 };
  client.setTokenRefresher(async () => {
    counter.count += 1;
    await wait();
    return true;
  });
  return counter;
}

function clientFor(base = fake.baseUrl, http: HttpPort = nodeHttp) {
  const log = memoryLog();
  const client = new AccountClient({
    config: { accountBaseUrl: base, accountIv: fake.iv },
    http,
    buildVersion: '1.0.58',
    acceptLanguage: () => 'zh-CN',
    log,
  });
  return { client, log };
}

describe('postEncrypted', () => {
  it('sends the nonce, language, user agent and enciphered body, and deciphers the reply', async () => {
    const { client } = clientFor();
    const r = await client.postEncrypted('email/send_code', { email: 'b@example.test', scene: 'sign_in' }, null);
    expect(r).toEqual({ ok: true, data: { expire_seconds: 300 } });
    const req = fake.requests.at(-1)!;
    expect(req.headers.nonce).toMatch(/^[0-9a-f]{16}$/);
    expect(req.headers['accept-language']).toBe('zh-CN');
    expect(req.headers['user-agent']).toBe('TavroDesktop/1.0.58');
    expect(req.headers['content-type']).toBe('text/plain;charset=UTF-8');
    expect(req.headers.authorization).toBeUndefined();
    expect(req.body).toEqual({ email: 'b@example.test', scene: 'sign_in' });
  });

  const failures = [
    ['1007 with no text', { errCode: 1007 }, { errCode: 1007, message: 'Invalid email code', displayType: 'toast' }],
    ['the service text wins', { errCode: 1019, error: 'Wait a minute', displayType: 'dialog' }, { errCode: 1019, message: 'Wait a minute', displayType: 'dialog' }],
    ['an error without a code', { raw: { status: 'error' } }, { errCode: 0, message: 'Unknown error', displayType: 'toast' }],
  ] as const;
  it.each(failures)('a failure envelope becomes one ApiError: %s', async (_name, reply, expected) => {
    const { client } = clientFor();
    fake.script('email/send_code', reply);
    const r = await client.postEncrypted('email/send_code', { email: 'c@example.test', scene: 'sign_in' }, null);
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.error).toMatchObject(expected);
  });

  const broken = [
    ['no nonce', 'no-nonce', 'Invalid encrypted response: missing nonce', '[http] encrypted response missing nonce keys=status,msg hasMsg=true msgLength=2'],
    ['no msg', 'no-msg', 'Invalid encrypted response: missing msg', '[http] encrypted response missing msg'],
    ['another status', { raw: { status: 'pending' } }, 'Invalid response status: pending', '[http] invalid response status=pending'],
  ] as const;
  it.each(broken)('a reply with %s throws', async (_name, reply, message, line) => {
    const { client, log } = clientFor();
    fake.script('email/send_code', reply);
    await expect(client.postEncrypted('email/send_code', { email: 'd@example.test', scene: 'sign_in' }, null)).rejects.toThrow(message);
    expect(log.text()).toContain(line);
  });

  it('an HTML page throws the JSON parser error', async () => {
    const { client } = clientFor();
    fake.script('email/send_code', 'html');
    await expect(client.postEncrypted('email/send_code', { email: 'e@example.test', scene: 'sign_in' }, null)).rejects.toThrow(SyntaxError);
  });

  it('1004: one refresh, one retry with a new nonce, and a second 1004 is returned', async () => {
    const { client } = clientFor();
    const context = await signedIn(client);
    client.setAuthContextProvider(() => context);
    const refreshes = countRefreshes(client);
    fake.script('identities', { errCode: 1004 }, { errCode: 1004 });
    fake.requests.length = 0;
    const r = await client.postEncrypted('identities', {});
    expect(refreshes.count).toBe(1);
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.error.errCode).toBe(1004);
    const sent = fake.requests.filter((q) => q.path === 'identities');
    expect(sent).toHaveLength(2);
    expect(sent[0]!.nonce).not.toBe(sent[1]!.nonce);
    expect(sent[1]!.headers.authorization).toBe('Bearer ' + context.accessToken);
  });

  it('1004 then a refreshed token: the retry carries the new context token', async () => {
    const { client } = clientFor();
    let context = await signedIn(client);
    const fresh = await signedIn(client);
    client.setAuthContextProvider(() => context);
    client.setTokenRefresher(async () => {
      context = fresh;
      return true;
    });
    fake.script('identities', { errCode: 1004 });
    const r = await client.postEncrypted('identities', {}, 'stale-override');
    expect(r.ok).toBe(true);
    expect(fake.requests.at(-1)!.headers.authorization).toBe('Bearer ' + fresh.accessToken);
  });

  it('a disabled token source never refreshes', async () => {
    const { client } = clientFor();
    let refreshes = 0;
    client.setTokenRefresher(async () => ++refreshes > 0);
    fake.script('sign_in', { errCode: 1004 });
    const r = await client.postEncrypted('sign_in', { provider: 'refresh_token', provider_token: 'x' }, null);
    expect(r.ok).toBe(false);
    expect(refreshes).toBe(0);
    expect(fake.countOf('sign_in')).toBe(1);
  });

  it('a refused refresh returns the first failure without a retry', async () => {
    const { client } = clientFor();
    client.setAuthContextProvider(() => undefined);
    client.setTokenRefresher(async () => false);
    fake.script('identities', { errCode: 1004 });
    const r = await client.postEncrypted('identities', {}, 'tok');
    expect(r.ok).toBe(false);
    expect(fake.countOf('identities')).toBe(1);
  });

  it('two calls meeting 1004 together share one refresh', async () => {
    const counting = countingHttp();
    const { client } = clientFor(fake.baseUrl, counting.http);
    const context = await signedIn(client);
    client.setAuthContextProvider(() => context);
    // The refresh ends only once both 1004 replies reached the client, so the calls overlap.
    const before = counting.count('identities');
    const refreshes = countRefreshes(client, () => counting.waitForReplies('identities', before + 2));
    fake.script('identities', { errCode: 1004 }, { errCode: 1004 });
    const [a, b] = await Promise.all([client.postEncrypted('identities', {}), client.postEncrypted('identities', {})]);
    expect(refreshes.count).toBe(1);
    expect(a.ok && b.ok).toBe(true);
  });

  it('every enciphered request carries the 15 s connect time-out', async () => {
    const seen: Array<number | undefined> = [];
    const { client } = clientFor(fake.baseUrl, async (url, request) => {
      seen.push(request.connectTimeoutMs);
      return nodeHttp(url, request);
    });
    await client.postEncrypted('email/send_code', { email: 't@example.test', scene: 'sign_in' }, null);
    expect(seen).toEqual([15_000]);
  });

  it('a full URL on another host gets no bearer on the wire', async () => {
    const { client } = clientFor();
    client.setAuthContextProvider(() => ({ accessToken: 'ctx-token', deviceId: 1, deviceUuid: 'u', traceId: 't', userId: 3 }));
    const elsewhere = fake.origin.replace('127.0.0.1', 'localhost') + '/api/email/send_code';
    await client.postEncrypted(elsewhere, { email: 'h@example.test', scene: 'sign_in' });
    await client.postEncrypted(fake.origin + '/api/email/send_code', { email: 'h@example.test', scene: 'sign_in' });
    const sent = fake.requests.filter((r) => r.path === 'email/send_code').map((r) => r.headers.authorization);
    expect(sent).toEqual([undefined, 'Bearer ctx-token']);
  });

  it('no token, code or secret reaches the log', async () => {
    const { client, log } = clientFor();
    const context = await signedIn(client, 'quiet@example.test');
    const emailCode = String(fake.requests.find((r) => r.path === 'sign_in')?.body.email_code);
    client.setAuthContextProvider(() => context);
    await client.postEncrypted('cloud_transcription_async_status', { request_id: 'none' });
    // A Google sign-in hands the provider's ID token over; its reply holds a refresh token.
    const idToken = idTokenFor({ iss: 'fake', email: 'quiet.google@example.test', sub: '2' });
    const google = await client.postEncrypted<Record<string, unknown>>('sign_in', { provider: 'google', provider_token: idToken, device_uuid: '30-' + 'b'.repeat(32) }, null);
    if (!google.ok) throw new Error(google.error.message);
    expect(log.lines.length).toBeGreaterThan(0);
    const secrets = [context.accessToken, emailCode, idToken, String(google.data.access_token), String(google.data.refresh_token)];
    expect(secrets.every((v) => v.length >= 6)).toBe(true);
    for (const secret of secrets) expect(log.text()).not.toContain(secret);
  });
});

describe('endpoints and the bearer', () => {
  it('a path takes the bearer; a full URL only on the base URL host', async () => {
    const { client } = clientFor();
    expect(client.resolveAccountEndpoint('identities')).toEqual({ path: 'identities', url: fake.baseUrl + '/identities', takesBearer: true });
    expect(client.resolveAccountEndpoint(fake.origin + '/api/x').takesBearer).toBe(true);
    expect(client.resolveAccountEndpoint('https://elsewhere.test/api/x').takesBearer).toBe(false);
    const other = fake.origin.replace('127.0.0.1', 'localhost');
    expect(client.resolveAccountEndpoint(other + '/api/x').takesBearer).toBe(false);
  });

  it('headers: the bearer only where taken and a token is at hand; a caller user agent kept', () => {
    const { client } = clientFor();
    client.setAuthContextProvider(() => ({ accessToken: 'ctx', deviceId: 1, deviceUuid: 'u', traceId: 't', userId: 3 }));
    expect(client.buildAccountHeaders('n', true).Authorization).toBe('Bearer ctx');
    expect(client.buildAccountHeaders('n', true, 'ovr').Authorization).toBe('Bearer ovr');
    expect(client.buildAccountHeaders('n', true, null).Authorization).toBeUndefined();
    expect(client.buildAccountHeaders('n', false).Authorization).toBeUndefined();
    expect(Object.keys(client.buildAccountHeaders('n', true))).toEqual(['Nonce', 'Accept-Language', 'Authorization', 'User-Agent']);
    expect(client.buildAccountHeaders('n', false, undefined, { 'user-agent': 'Mine/1' })['User-Agent']).toBe('Mine/1');
  });

  it('a session issued under another base URL lends no token', () => {
    const { client } = clientFor();
    client.setAuthContextProvider(() => ({ accessToken: 'ctx', deviceId: 1, deviceUuid: 'u', traceId: 't', userId: 3, baseUrl: 'https://old.test/api' }));
    expect(client.buildAccountHeaders('n', true).Authorization).toBeUndefined();
  });

  it('the developer override wins and is read anew for every request', () => {
    const { client } = clientFor('https://built-in.test/api');
    expect(client.currentServerBaseUrl()).toBe('https://built-in.test/api');
    writeDeveloperServerBaseUrl('https://dev.test/api//?q=1#f');
    expect(client.currentServerBaseUrl()).toBe('https://dev.test/api');
    expect(() => writeDeveloperServerBaseUrl('http://dev.example.com/api')).toThrow('Invalid developer server base URL');
    expect(() => writeDeveloperServerBaseUrl('ftp://dev.test/api')).toThrow('Invalid developer server base URL');
  });

  it('sets and clears the override through the client; clearing answers the configured address', () => {
    const { client } = clientFor('https://built-in.test/api/');
    expect(client.setDeveloperServerBaseUrl(' https://dev.test/api/ ')).toBe('https://dev.test/api');
    expect(client.currentServerBaseUrl()).toBe('https://dev.test/api');
    for (const bad of ['', '   ', 'ftp://dev.test', 'http://dev.example.com']) {
      expect(() => client.setDeveloperServerBaseUrl(bad)).toThrow('Invalid developer server base URL');
      expect(client.currentServerBaseUrl()).toBe('https://dev.test/api');
    }
    expect(client.clearDeveloperServerBaseUrl()).toBe('https://built-in.test/api');
    expect(client.currentServerBaseUrl()).toBe('https://built-in.test/api');
  });

  it('a built-in address that is not https fails every request with its text', () => {
    const { client } = clientFor('http://plain.example.com/api');
    expect(() => client.currentServerBaseUrl()).toThrow('Invalid developer server base URL');
  });
});

describe('app version fields', () => {
  const codes = [
    ['1.0.58', 10058],
    ['2.3.4-beta.1', 20304],
    ['2.3.4+build', 20304],
    ['2.3', undefined],
  ] as const;
  it.each(codes)('%s gives app_version_code %s', (version, code) => expect(appVersionCode(version)).toBe(code));

  it('reads the shell version once, trimmed; an empty one gives no fields', async () => {
    let reads = 0;
    const client = new AccountClient({
      config: { accountBaseUrl: 'https://a.test/api', accountIv: fake.iv },
      shellVersion: async () => (++reads, ' 2.3.4-beta.1 '),
    });
    expect(await client.appVersionFields()).toEqual({ app_version: '2.3.4-beta.1', app_version_code: 20304 });
    await client.appVersionFields();
    expect(reads).toBe(1);
    const empty = new AccountClient({ config: { accountBaseUrl: 'https://a.test/api', accountIv: fake.iv }, shellVersion: async () => '' });
    expect(await empty.appVersionFields()).toEqual({});
  });
});
