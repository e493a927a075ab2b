// A window's view of the session: reloaded from the auth port on each newer
// auth event, cleared on a logout or a deletion, never with a token.
import { describe, expect, it } from 'vitest';
import { accountFeature } from './account-feature';
import { AuthEventType } from './auth-events';
import type { AuthCommandPort } from './auth-commands';
import { AuthReadModel } from './auth-read-model';
import type { Identity, Session } from './auth-types';
import { testStartupContext } from '../wiring/testing/startup-context';

const session: Session = {
  userId: 9, deviceId: 1, deviceUuid: 'u', provider: 'google', accessToken: 'at-secret', refreshToken: 'rt-secret',
  traceId: 't', baseUrl: 'https://a.test/api', email: 'ana@example.test', userName: 'Ana',
};
const identities: Identity[] = [
  { provider: 'google', providerUid: 'g', providerEmail: 'ana@example.test', providerUserName: 'Ana', isVerified: true, isPrimaryEmail: true },
];

function setUp() {
  const ctx = testStartupContext({ label: 'setting-main-page', features: [accountFeature] });
  let current: Session | undefined = session;
  const port = { getSessionView: async () => current, listIdentities: async () => identities } as unknown as AuthCommandPort;
  const model = new AuthReadModel(ctx.store, port);
  const stop = model.start(ctx.buses);
  const publish = (type: string, version: number) =>
    (ctx.buses.auth as unknown as { publish(t: string, p: unknown, o: object): void }).publish(type, { userId: 9 }, { version, broadcast: false });
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { ctx, model, stop, publish, settle, signOut: () => (current = undefined) };
}

describe('the auth read model', () => {
  it('loads the session and identities, without tokens, into the auth and person slices', async () => {
    const { ctx, model, publish, settle } = setUp();
    publish(AuthEventType.SIGNED_IN, 1);
    await settle();
    const state = ctx.store.getState();
    expect(state.auth).toEqual({ status: 'authenticated', userId: 9, provider: 'google', email: 'ana@example.test', userName: 'Ana', traceId: 't', identities });
    expect(state.person).toEqual({ email: 'ana@example.test', id: '9', name: 'Ana' });
    expect(JSON.stringify(state)).not.toContain('secret');
    expect(model.currentUserId()).toBe(9);
  });

  it('clears on logout and ignores an event older than the last one seen', async () => {
    const { ctx, model, publish, settle, signOut } = setUp();
    publish(AuthEventType.SIGNED_IN, 1);
    await settle();
    signOut();
    publish(AuthEventType.LOGGED_OUT, 3);
    expect(ctx.store.getState().auth.status).toBe('guest');
    expect(ctx.store.getState().person).toEqual({ email: '', id: '', name: '' });
    expect(model.currentUserId()).toBeUndefined();
    publish(AuthEventType.SESSION_RESTORED, 2);
    await settle();
    expect(ctx.store.getState().auth.status).toBe('guest');
  });

  it('a deletion clears as a logout does; removed, it follows nothing', async () => {
    const { ctx, stop, publish, settle } = setUp();
    publish(AuthEventType.SIGNED_IN, 1);
    await settle();
    publish(AuthEventType.DELETED, 2);
    expect(ctx.store.getState().auth.status).toBe('guest');
    stop();
    publish(AuthEventType.SIGNED_IN, 3);
    await settle();
    expect(ctx.store.getState().auth.status).toBe('guest');
  });
});
