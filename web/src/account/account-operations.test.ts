// The auth requests' payload checks and the account operations, against
// the fake account service.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startAccountService, type FakeAccountService } from '../../../tests/fakes/account-service.mjs';
import { createDomainBuses } from '../events';
import type { FileCommandPort } from '../files';
import { MemoryWindows } from '../native/testing/memory-windows';
import { AccountClient } from './account-client';
import { AccountOperations, findUserName } from './account-operations';
import { AuthRequest, localAuthHandlers } from './auth-commands';
import { AuthEventType } from './auth-events';
import { AuthService } from './auth-service';
import type { GoogleSignIn } from './google-sign-in';
import { SecretSessionStore } from './session-store';
import { memorySecret } from './testing/memory-secret';
import { memoryLog, nodeHttp } from './testing/node-http';

let fake: FakeAccountService;
beforeAll(async () => {
  fake = await startAccountService();
});
afterAll(() => fake.close());
beforeEach(() => localStorage.clear());

function world(files?: FileCommandPort) {
  const log = memoryLog();
  const client = new AccountClient({ config: { accountBaseUrl: fake.baseUrl, accountIv: fake.iv }, http: nodeHttp, log });
  const secret = memorySecret();
  const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
  const events: string[] = [];
  for (const type of Object.values(AuthEventType)) buses.auth.subscribe(type, (e) => events.push(e.eventType));
  const auth = new AuthService({
    client,
    store: new SecretSessionStore({ secret, currentBaseUrl: () => fake.baseUrl, warn: log.warn }),
    bus: buses.auth,
    device: { uuid: async () => '30-' + 'b'.repeat(32), name: async () => '' },
    acceptLanguage: () => 'zh-CN',
    log,
  });
  const ops = new AccountOperations({ client, auth, files: () => files, log });
  const google = { acquireGoogleCredential: async () => Promise.reject(new Error('no browser here')) } as unknown as GoogleSignIn;
  const handlers = localAuthHandlers(auth, ops, google, () => fake.baseUrl);
  return { client, auth, ops, handlers, events, secret, log };
}

async function signedIn(w: ReturnType<typeof world>, email: string) {
  await w.ops.sendEmailCode(email, 'sign_in');
  const r = await w.handlers[AuthRequest.SIGN_IN]!({ provider: 'email', email, emailCode: fake.emailCode(email) });
  expect(r).toMatchObject({ ok: true });
}

describe('auth request payload checks', () => {
  const emailCredential = { provider: 'email', email: 'a@b.test', emailCode: '1' };
  const invalid = [
    [AuthRequest.SEND_EMAIL_CODE, { email: 'a@b.test', scene: 'login' }, { ok: false, error: { errCode: 0, message: 'Invalid sendEmailCode payload', displayType: 'toast' } }],
    [AuthRequest.SEND_EMAIL_CODE, { email: '', scene: 'sign_in' }, { ok: false, error: { message: 'Invalid sendEmailCode payload' } }],
    [AuthRequest.VERIFY_PREVIEW, { provider: 'google', providerToken: '' }, { ok: false, error: { message: 'Invalid verifyPreview payload' } }],
    [AuthRequest.SIGN_IN, { provider: 'email', email: 'a@b.test' }, { ok: false, error: { message: 'Invalid signIn payload' } }],
    [AuthRequest.SIGN_IN, { provider: 'apple', providerToken: 'x' }, { ok: false, error: { message: 'Invalid signIn payload' } }],
    [AuthRequest.FINISH_BIND, { session: { userId: 1 }, identities: [] }, { ok: false, error: { message: 'Invalid finishBind payload' } }],
    [AuthRequest.BIND_IDENTITY, { currentCredential: emailCredential }, { ok: false, error: { code: 'INVALID_PAYLOAD', message: 'Invalid bindIdentity payload' } }],
    [AuthRequest.UNBIND_IDENTITY, { providerToUnbind: 'email', currentCredential: emailCredential }, { ok: false, error: { code: 'INVALID_PAYLOAD', message: 'Invalid unbindIdentity payload' } }],
    [AuthRequest.CHANGE_EMAIL, { currentCredential: emailCredential, newEmailCredential: { provider: 'google', providerToken: 't' } }, { ok: false, error: { code: 'INVALID_PAYLOAD', message: 'Invalid changeEmail payload' } }],
    [AuthRequest.CHANGE_USER_NAME, { userName: 5 }, { ok: false, error: { message: 'Invalid changeUserName payload' } }],
  ] as const;
  it.each(invalid)('%s refuses %j before any call', async (event, payload, reply) => {
    const w = world();
    const before = fake.requests.length;
    expect(await w.handlers[event]!(payload)).toMatchObject(reply);
    expect(fake.requests.length).toBe(before);
  });

  it('a thrown failure of the Google flow becomes an errCode-0 toast', async () => {
    expect(await world().handlers[AuthRequest.ACQUIRE_GOOGLE_CREDENTIAL]!(undefined)).toEqual({
      ok: false,
      error: { errCode: 0, message: 'no browser here', displayType: 'toast' },
    });
  });
});

describe('account operations', () => {
  it('binds a second e-mail and publishes the new identity list', async () => {
    const w = world();
    await signedIn(w, 'bind@example.test');
    await w.ops.sendEmailCode('bind@example.test', 'preview');
    const current = { provider: 'email' as const, email: 'bind@example.test', emailCode: fake.emailCode('bind@example.test', 'preview')! };
    await w.ops.sendEmailCode('second@example.test', 'bind');
    const reply = await w.handlers[AuthRequest.BIND_IDENTITY]!({
      currentCredential: current,
      newCredential: { provider: 'email', email: 'second@example.test', emailCode: fake.emailCode('second@example.test', 'bind') },
    });
    expect(reply).toEqual({ ok: true });
    expect(w.auth.listIdentities().map((i) => i.providerEmail)).toEqual(['bind@example.test', 'second@example.test']);
    expect(w.events.at(-1)).toBe(AuthEventType.IDENTITIES_CHANGED);
    const sent = fake.requests.filter((r) => r.path === 'identities/bind/confirm').at(-1)!.body;
    expect(sent.current_credential).toEqual({ provider: 'email', email: 'bind@example.test', email_code: current.emailCode });
    expect(w.log.text()).not.toContain(current.emailCode);
  });

  it('a refused bind answers the command failure with the service error', async () => {
    const w = world();
    await signedIn(w, 'refused@example.test');
    const reply = await w.handlers[AuthRequest.UNBIND_IDENTITY]!({
      providerToUnbind: 'google',
      currentCredential: { provider: 'email', email: 'refused@example.test', emailCode: 'x' },
    });
    expect(reply).toMatchObject({ ok: false, error: { code: 'AUTH_CMD_ERROR', errCode: 1012, message: 'Cannot unbind last identity', displayType: 'toast' } });
  });

  it('renaming takes the name the service answers, else the trimmed request', async () => {
    const w = world();
    await signedIn(w, 'rename@example.test');
    expect(await w.ops.changeUserName('Ana B')).toEqual({ userName: 'Ana B' });
    expect(w.auth.getSessionView()?.userName).toBe('Ana B');
    expect(findUserName({ data: { user: { userName: ' ' } } })).toBeUndefined();
    expect(findUserName({ data: { user: { userName: 'Deep' } } })).toBe('Deep');
    fake.script('change_user', { payload: {} });
    expect(await w.ops.changeUserName('  Padded  ')).toEqual({ userName: 'Padded' });
  });

  it('deleting tries every file, ends the session, then reports the failures together', async () => {
    const removed: number[] = [];
    const files = {
      hydrateForDevice: async () => ({ items: [{ id: 1 }, { id: 2 }, { id: 3 }] }),
      removeFile: async ({ id }: { id: number }) => {
        if (id === 2) throw new Error('busy');
        removed.push(id);
      },
    } as unknown as FileCommandPort;
    const w = world(files);
    await signedIn(w, 'delete@example.test');
    const reply = await w.handlers[AuthRequest.DELETE_ACCOUNT]!(undefined);
    expect(reply).toEqual({ ok: false, error: { code: 'AUTH_CMD_ERROR', message: 'Failed to remove local files: 2: busy' } });
    expect(removed).toEqual([1, 3]);
    expect(w.auth.getState().status).toBe('guest');
    expect(w.secret.item).toBeUndefined();
    expect(w.events.at(-1)).toBe(AuthEventType.DELETED);
  });

  it('discarding the session removes it here only: no request, the record gone, logged out', async () => {
    const w = world();
    await signedIn(w, 'discard@example.test');
    const before = fake.requests.length;
    w.events.length = 0;
    expect(await w.handlers[AuthRequest.DISCARD_SESSION]!(undefined)).toEqual({ ok: true });
    expect(fake.requests.length).toBe(before);
    expect(await w.auth.hasSession()).toBe(false);
    expect(w.auth.getSessionView()).toBeUndefined();
    expect(w.events).toEqual([AuthEventType.LOGGED_OUT]);
  });

  it('finish-bind takes a handed-over session into use, a "refresh_token" provider stored as "email"', async () => {
    const w = world();
    const session = { userId: 42, deviceId: 7, deviceUuid: 'u-1', provider: 'refresh_token', accessToken: 'at-x', refreshToken: 'rt-x', traceId: 'tr', email: 'fb@example.test' };
    const identities = [{ provider: 'email', providerUid: 'e', providerEmail: 'fb@example.test', providerUserName: 'fb', isVerified: true, isPrimaryEmail: true }];
    expect(await w.handlers[AuthRequest.FINISH_BIND]!({ session, identities })).toEqual({ ok: true });
    expect(JSON.parse(w.secret.item!.secret)).toMatchObject({ userId: 42, provider: 'email', baseUrl: fake.baseUrl });
    expect(w.auth.getSessionView()).toMatchObject({ provider: 'email', email: 'fb@example.test' });
    expect(w.events).toEqual([AuthEventType.SIGNED_IN]);
  });

  it('deleting without any session sends nothing', async () => {
    const w = world();
    const before = fake.requests.length;
    expect(await w.handlers[AuthRequest.DELETE_ACCOUNT]!(undefined)).toEqual({ ok: true });
    expect(fake.requests.length).toBe(before);
  });
});
