// The session against the fake account service: sign-in, the stored
// record in the (in-memory) secret service, restore and refresh.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startAccountService, type FakeAccountService } from '../../../tests/fakes/account-service.mjs';
import { createDomainBuses, type DomainBuses } from '../events';
import { MemoryWindows } from '../native/testing/memory-windows';
import { StorageKeys, writeDeveloperServerBaseUrl } from '../settings';
import { AccountClient } from './account-client';
import { AuthEventType } from './auth-events';
import { AuthService, RESTORE_DEADLINE_MS } from './auth-service';
import { SecretSessionStore, STORE_UNAVAILABLE, type StoredSession } from './session-store';
import { memorySecret, type MemorySecret } from './testing/memory-secret';
import type { HttpPort } from './account-http';
import { countingHttp, memoryLog, nodeHttp } from './testing/node-http';

let fake: FakeAccountService;
beforeAll(async () => {
  fake = await startAccountService();
});
afterAll(() => fake.close());

interface World {
  auth: AuthService;
  client: AccountClient;
  secret: MemorySecret;
  buses: DomainBuses;
  events: string[];
  log: ReturnType<typeof memoryLog>;
}

function world(options: { secret?: MemorySecret; deadlineMs?: number; baseUrl?: string; http?: HttpPort } = {}): World {
  const log = memoryLog();
  const client = new AccountClient({
    config: { accountBaseUrl: options.baseUrl ?? fake.baseUrl, accountIv: fake.iv },
    http: options.http ?? nodeHttp,
    buildVersion: '1.0.58',
    shellVersion: async () => '1.0.58',
    acceptLanguage: () => 'en',
    log,
  });
  const secret = options.secret ?? memorySecret();
  const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
  const events: string[] = [];
  for (const type of Object.values(AuthEventType)) buses.auth.subscribe(type, (e) => events.push(e.eventType));
  const auth = new AuthService({
    client,
    store: new SecretSessionStore({ secret, currentBaseUrl: () => client.currentServerBaseUrl(), warn: log.warn }),
    bus: buses.auth,
    device: { uuid: async () => '30-' + '0'.repeat(32), name: async () => 'desk' },
    acceptLanguage: () => 'en',
    log,
    ...(options.deadlineMs !== undefined ? { restoreDeadlineMs: options.deadlineMs } : {}),
  });
  return { auth, client, secret, buses, events, log };
}

async function signIn(w: World, email = 'ana@example.test') {
  const sent = await w.client.postEncrypted('email/send_code', { email, scene: 'sign_in' });
  expect(sent.ok).toBe(true);
  const emailCode = fake.emailCode(email)!;
  const r = await w.auth.signIn({ provider: 'email', email, emailCode });
  if (!r.ok) throw new Error(r.error.message);
  expect(w.log.text()).not.toContain(emailCode);
  return r.data.session;
}

const storedOf = (w: World): StoredSession => JSON.parse(w.secret.item!.secret);

// The real clock's sleep, for waiting on the fake service while the
// deadline's timers are fake.
const realSetTimeout = globalThis.setTimeout;
const realSleep = (ms: number) => new Promise((r) => realSetTimeout(r, ms));

// nodeHttp with every request held at the gate until the test lets it
// through or fails it; an aborted request fails with the abort's reason.
function gatedHttp() {
  const waiting: Array<{ path: string; pass(): void; fail(e: unknown): void }> = [];
  const http: HttpPort = async (url, request) => {
    const path = new URL(url).pathname.split('/api/')[1] ?? '';
    await new Promise<void>((pass, fail) => {
      request.signal?.addEventListener('abort', () => fail(request.signal?.reason));
      waiting.push({ path, pass, fail });
    });
    return nodeHttp(url, request);
  };
  const next = async (path: string) => {
    for (;;) {
      const i = waiting.findIndex((w) => w.path === path);
      if (i >= 0) return waiting.splice(i, 1)[0]!;
      await realSleep(2);
    }
  };
  return { http, next };
}

beforeEach(() => {
  localStorage.clear();
  fake.withoutPrimaryEmail = false;
  fake.refuseRefresh = false;
  fake.rotateRefreshToken = false;
});

describe('sign-in', () => {
  it('stores the record in the secret service with its issuer, never in local storage', async () => {
    const w = world();
    const session = await signIn(w);
    expect(session.email).toBe('ana@example.test');
    expect(w.secret.item?.issuer).toBe(fake.baseUrl);
    expect(storedOf(w)).toMatchObject({ userId: session.userId, accessToken: session.accessToken, provider: 'email', baseUrl: fake.baseUrl });
    expect(JSON.stringify({ ...localStorage })).not.toContain(session.accessToken);
    expect(w.events).toEqual([AuthEventType.SIGNED_IN]);
    const signInBody = fake.requests.filter((r) => r.path === 'sign_in').at(-1)!.body;
    expect(signInBody).toMatchObject({ device_type: 0, device_sys_type: 2, device_name: 'desk', language: 'en', app_version: '1.0.58', app_version_code: 10058 });
    expect(w.log.text()).not.toContain(session.accessToken);
    expect(w.log.text()).not.toContain(session.refreshToken);
  });

  it('without a primary e-mail fails and stores nothing', async () => {
    const w = world();
    fake.withoutPrimaryEmail = true;
    await w.client.postEncrypted('email/send_code', { email: 'np@example.test', scene: 'sign_in' });
    const r = await w.auth.signIn({ provider: 'email', email: 'np@example.test', emailCode: fake.emailCode('np@example.test')! });
    expect(r).toMatchObject({ ok: false, error: { errCode: 0, message: 'No primary email found', displayType: 'toast' } });
    expect(w.secret.item).toBeUndefined();
  });

  it('a wrong code answers the service failure', async () => {
    const w = world();
    const r = await w.auth.signIn({ provider: 'email', email: 'x@example.test', emailCode: '000' });
    expect(r).toMatchObject({ ok: false, error: { errCode: 1007, message: 'Invalid email code' } });
  });

  it('without a keyring the session lives in memory and the write fails with its cause', async () => {
    const secret = memorySecret();
    secret.unavailable = 'The name org.freedesktop.secrets was not provided';
    const w = world({ secret });
    const session = await signIn(w);
    expect(w.auth.getSessionView()?.userId).toBe(session.userId);
    expect(w.log.text()).toContain(STORE_UNAVAILABLE + 'The name org.freedesktop.secrets was not provided');
    expect(localStorage.getItem(StorageKeys.AUTH_SESSION)).toBeNull();
  });

  it('a record without a positive userId cannot be written', async () => {
    const store = new SecretSessionStore({ secret: memorySecret(), currentBaseUrl: () => fake.baseUrl, warn: () => {} });
    const bad = { userId: 0, deviceId: 1, deviceUuid: 'u', provider: 'email', accessToken: 'a', refreshToken: 'r', traceId: 't', baseUrl: 'b' } as const;
    await expect(store.write(bad)).rejects.toThrow('Invalid auth session: userId must be a positive number');
  });
});

describe('restore', () => {
  it('no record: guestFallback and no event', async () => {
    const w = world();
    expect(await w.auth.restoreSession()).toMatchObject({ status: 'guestFallback' });
    expect(w.events).toEqual([]);
    expect(w.auth.getState().status).toBe('guest');
  });

  it('a stored session is verified with its primary e-mail', async () => {
    const first = world();
    const session = await signIn(first);
    const w = world({ secret: first.secret });
    expect(await w.auth.restoreSession()).toMatchObject({ status: 'verified', activeUserId: session.userId });
    expect(w.auth.getSessionView()?.email).toBe('ana@example.test');
    expect(w.events).toEqual([AuthEventType.SESSION_RESTORED]);
  });

  it('server down: deferred with the record provisionally, one restored event', async () => {
    const first = world();
    const session = await signIn(first);
    await fake.stop();
    try {
      const w = world({ secret: first.secret });
      expect(await w.auth.restoreSession()).toMatchObject({ status: 'deferred', reason: 'networkUnavailable', activeUserId: session.userId });
      expect(w.auth.getState()).toMatchObject({ status: 'authenticated', identities: [] });
      expect(w.auth.getSessionView()?.email).toBe('');
      expect(w.events).toEqual([AuthEventType.SESSION_RESTORED]);
    } finally {
      await fake.start();
    }
  });

  it('a held reply is deferred at the deadline', async () => {
    expect(RESTORE_DEADLINE_MS).toBe(15_000);
    const first = world();
    await signIn(first);
    const w = world({ secret: first.secret, deadlineMs: 300 });
    fake.script('identities', 'hold');
    expect(await w.auth.restoreSession()).toMatchObject({ status: 'deferred' });
    expect(w.events).toEqual([AuthEventType.SESSION_RESTORED]);
    fake.releaseHeld();
  });

  describe('one deadline for the whole restore', () => {
    beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }));
    afterEach(() => vi.useRealTimers());

    it('identities, refresh and identities again are deferred 15 s after the start, not per request', async () => {
      const first = world();
      await signIn(first);
      fake.expireAccessTokens();
      const gate = gatedHttp();
      const w = world({ secret: first.secret, http: gate.http });
      let outcome: unknown;
      const restored = w.auth.restoreSession().then((r) => (outcome = r));
      // 10 s for the expired token's 1004; the client's own refresh cannot connect.
      const identities = await gate.next('identities');
      vi.advanceTimersByTime(10_000);
      identities.pass();
      (await gate.next('sign_in')).fail(new TypeError('fetch failed'));
      // Restore's own refresh after 4 s more, then identities again, held.
      const refresh = await gate.next('sign_in');
      vi.advanceTimersByTime(4_000);
      refresh.pass();
      await gate.next('identities');
      vi.advanceTimersByTime(999);
      await realSleep(20);
      expect(outcome).toBeUndefined();
      vi.advanceTimersByTime(1);
      await realSleep(20);
      expect(outcome).toMatchObject({ status: 'deferred', reason: 'networkUnavailable' });
      await restored;
      expect(w.events).toEqual([AuthEventType.SESSION_RESTORED]);
      // The refreshed token is the one in force, and the one stored.
      expect(w.auth.getSessionView()?.accessToken).toBe(storedOf(w).accessToken);
      expect(fake.accessTokenValid(storedOf(w).accessToken)).toBe(true);
    });
  });

  it('no primary e-mail: the session ends', async () => {
    const first = world();
    await signIn(first);
    const w = world({ secret: first.secret });
    fake.withoutPrimaryEmail = true;
    expect(await w.auth.restoreSession()).toMatchObject({ status: 'guestFallback' });
    expect(w.secret.item).toBeUndefined();
    expect(w.events).toEqual([AuthEventType.LOGGED_OUT]);
  });

  it('1004, then the refresh succeeds: verified with the new token stored', async () => {
    const first = world();
    const session = await signIn(first);
    fake.expireAccessTokens();
    const w = world({ secret: first.secret });
    expect(await w.auth.restoreSession()).toMatchObject({ status: 'verified' });
    const stored = storedOf(w);
    expect(stored.accessToken).not.toBe(session.accessToken);
    expect(fake.accessTokenValid(stored.accessToken)).toBe(true);
    expect(stored.refreshToken).toBe(session.refreshToken);
  });

  it('1004, then the refresh is refused: logged out once, the record removed', async () => {
    const first = world();
    await signIn(first);
    fake.expireAccessTokens();
    fake.refuseRefresh = true;
    const w = world({ secret: first.secret });
    expect(await w.auth.restoreSession()).toMatchObject({ status: 'guestFallback' });
    expect(w.secret.item).toBeUndefined();
    expect(w.events.filter((e) => e === AuthEventType.LOGGED_OUT)).toHaveLength(1);
  });

  it('a record issued by another base URL is removed, nothing is sent', async () => {
    const first = world();
    await signIn(first);
    const w = world({ secret: first.secret, baseUrl: fake.baseUrl.replace('127.0.0.1', 'localhost') });
    const before = fake.requests.length;
    expect(await w.auth.restoreSession()).toMatchObject({ status: 'guestFallback' });
    expect(w.secret.item).toBeUndefined();
    expect(fake.requests.length).toBe(before);
  });

  it('an earlier local-storage record moves into the secret service', async () => {
    const first = world();
    const session = await signIn(first);
    const { baseUrl: _b, ...legacy } = storedOf(first);
    localStorage.setItem(StorageKeys.AUTH_SESSION, JSON.stringify(legacy));
    const w = world();
    expect(await w.auth.restoreSession()).toMatchObject({ status: 'verified', activeUserId: session.userId });
    expect(localStorage.getItem(StorageKeys.AUTH_SESSION)).toBeNull();
    expect(storedOf(w)).toMatchObject({ accessToken: session.accessToken, baseUrl: fake.baseUrl });
  });
});

describe('refresh and logout', () => {
  it('a rotated refresh token replaces the stored one', async () => {
    const w = world();
    const session = await signIn(w);
    fake.rotateRefreshToken = true;
    expect(await w.auth.refreshAccessToken()).toBe(true);
    const stored = storedOf(w);
    expect(stored.refreshToken).not.toBe(session.refreshToken);
    expect(w.auth.getSessionView()?.accessToken).toBe(stored.accessToken);
    fake.rotateRefreshToken = false;
    expect(await w.auth.refreshAccessToken()).toBe(true);
  });

  it('an expired token mid-session refreshes once and the call succeeds', async () => {
    const counting = countingHttp();
    const w = world({ http: counting.http });
    await signIn(w);
    fake.expireAccessTokens();
    const before = fake.countOf('sign_in');
    // The real refresh, once both 1004 replies reached the client, so the calls overlap.
    const listed = counting.count('identities');
    w.client.setTokenRefresher(async () => {
      await counting.waitForReplies('identities', listed + 2);
      return w.auth.refreshAccessToken();
    });
    const [a, b] = await Promise.all([w.client.postEncrypted('identities', {}), w.client.postEncrypted('identities', {})]);
    expect(a.ok && b.ok).toBe(true);
    expect(fake.countOf('sign_in') - before).toBe(1);
  });

  it('unreachable refresh keeps the session; a refused one ends it', async () => {
    const w = world();
    await signIn(w);
    await fake.stop();
    try {
      expect(await w.auth.refreshAccessToken()).toBe(false);
      expect(w.auth.getState().status).toBe('authenticated');
    } finally {
      await fake.start();
    }
    fake.refuseRefresh = true;
    expect(await w.auth.refreshAccessToken()).toBe(false);
    expect(w.auth.getState().status).toBe('guest');
    expect(w.secret.item).toBeUndefined();
  });

  it('a refresh or a logout under a base URL other than the issuer sends nothing', async () => {
    const w = world();
    const session = await signIn(w);
    // The same service under another name: a request would still reach it and be counted.
    writeDeveloperServerBaseUrl(fake.baseUrl.replace('127.0.0.1', 'localhost'));
    const before = fake.requests.length;
    expect(await w.auth.refreshAccessToken()).toBe(false);
    expect(w.auth.getState().status).toBe('authenticated');
    expect(await w.auth.logout()).toEqual({ ok: true });
    expect(w.auth.getState().status).toBe('guest');
    expect(w.secret.item).toBeUndefined();
    await realSleep(50);
    expect(fake.requests.length).toBe(before);
    expect(w.log.text()).toContain('[auth-direct-port] refresh not sent: the session was issued by another base URL');
    expect(w.log.text()).toContain('[auth-direct-port] logout not sent: the session was issued by another base URL');
    expect(session.baseUrl).toBe(fake.baseUrl);
  });

  it('logout ends the session without waiting for the service', async () => {
    const w = world();
    const session = await signIn(w);
    fake.script('logout', 'hold');
    expect(await w.auth.logout()).toEqual({ ok: true });
    expect(w.auth.getState().status).toBe('guest');
    expect(w.events.at(-1)).toBe(AuthEventType.LOGGED_OUT);
    expect(w.secret.item).toBeUndefined();
    fake.releaseHeld();
    expect(session.userId).toBeGreaterThan(0);
  });

  it('state events carry the providers, the statuses, the user and a rising version', async () => {
    const w = world();
    const payloads: unknown[] = [];
    w.buses.auth.subscribe(AuthEventType.SIGNED_IN, (e) => payloads.push({ ...(e.payload as object), v: e.version, a: e.aggregateId }));
    w.buses.auth.subscribe(AuthEventType.LOGGED_OUT, (e) => payloads.push({ ...(e.payload as object), v: e.version, a: e.aggregateId }));
    const session = await signIn(w);
    await w.auth.logout();
    expect(payloads).toEqual([
      { identityProviders: ['email'], nextStatus: 'authenticated', previousStatus: 'guest', userId: session.userId, v: 1, a: String(session.userId) },
      { identityProviders: [], nextStatus: 'guest', previousStatus: 'authenticated', userId: session.userId, v: 2, a: String(session.userId) },
    ]);
  });
});
