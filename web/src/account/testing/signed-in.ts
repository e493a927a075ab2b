// A user signed in by e-mail at the fake account service, for the unit
// tests that call paths taking the bearer.
import type { FakeAccountService } from '../../../../tests/fakes/account-service.mjs';
import type { AccountClient, AuthContext } from '../account-client';

/** Asks a code, signs in with it and answers the session's context. */
export async function signInByEmail(client: AccountClient, fake: FakeAccountService, email: string): Promise<AuthContext> {
  const sent = await client.postEncrypted('email/send_code', { email, scene: 'sign_in' });
  if (!sent.ok) throw new Error(sent.error.message);
  const r = await client.postEncrypted<Record<string, unknown>>(
    'sign_in',
    { provider: 'email', provider_email: email, email_code: fake.emailCode(email), device_uuid: '30-' + 'a'.repeat(32) },
    null,
  );
  if (!r.ok) throw new Error(r.error.message);
  return {
    accessToken: String(r.data.access_token),
    deviceId: Number(r.data.device_id),
    deviceUuid: String(r.data.device_uuid),
    traceId: String(r.data.trace_id),
    userId: Number(r.data.user_id),
  };
}
