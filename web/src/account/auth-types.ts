// The auth domain's records: identities as the service lists them, the
// session in memory, credentials in their page and wire forms, and the
// state every window keeps.
import type { StoredSession } from './session-store';

export type IdentityProvider = 'email' | 'google' | 'apple';

export interface Identity {
  provider: IdentityProvider;
  providerUid: string;
  providerEmail: string;
  providerUserName: string;
  isVerified: boolean;
  isPrimaryEmail: boolean;
}

/** The stored fields, the primary e-mail (empty while unknown) and the
 *  name after a rename. */
export interface Session extends StoredSession {
  email: string;
  userName?: string;
}

export type AuthStatus = 'guest' | 'restoring' | 'authenticated';

export interface AuthState {
  status: AuthStatus;
  session?: Session;
  identities: Identity[];
}

export interface GoogleCredential {
  provider: 'google';
  providerToken: string;
  providerEmail?: string;
  providerUserName?: string;
}
export interface EmailCredential {
  provider: 'email';
  email: string;
  emailCode: string;
}
export type AccountCredential = (GoogleCredential | EmailCredential) & { scene?: string };

export interface WireCredential {
  provider: string;
  provider_token?: string;
  email?: string;
  email_code?: string;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** provider and only the members present among token, e-mail and code. */
export function toWireCredential(c: AccountCredential): WireCredential {
  const out: WireCredential = { provider: c.provider };
  if (c.provider === 'google') {
    if (c.providerToken) out.provider_token = c.providerToken;
  } else {
    if (c.email) out.email = c.email;
    if (c.emailCode) out.email_code = c.emailCode;
  }
  return out;
}

export function isValidCredential(c: unknown): c is AccountCredential {
  if (!c || typeof c !== 'object') return false;
  const v = c as Record<string, unknown>;
  if (v.provider === 'google') return text(v.providerToken) !== '';
  if (v.provider === 'email') return text(v.email) !== '' && text(v.emailCode) !== '';
  return false;
}

const PROVIDERS: readonly string[] = ['email', 'google', 'apple'];

/** The service's snake_case identity list; entries of unknown providers dropped. */
export function mapIdentities(payload: unknown): Identity[] {
  const list = (payload as { identities?: unknown } | undefined)?.identities;
  if (!Array.isArray(list)) return [];
  return list
    .filter((i): i is Record<string, unknown> => !!i && typeof i === 'object' && PROVIDERS.includes(String((i as Record<string, unknown>).provider)))
    .map((i) => ({
      provider: i.provider as IdentityProvider,
      providerUid: text(i.provider_uid),
      providerEmail: text(i.provider_email),
      providerUserName: text(i.provider_user_name),
      isVerified: i.is_verified === true,
      isPrimaryEmail: i.is_primary_email === true,
    }));
}

export const primaryEmailOf = (identities: readonly Identity[]): string | undefined =>
  identities.find((i) => i.isPrimaryEmail)?.providerEmail || undefined;

export const isWellFormedIdentity = (i: unknown): i is Identity => {
  if (!i || typeof i !== 'object') return false;
  const v = i as Record<string, unknown>;
  return PROVIDERS.includes(String(v.provider)) && typeof v.isPrimaryEmail === 'boolean' && typeof v.providerEmail === 'string';
};
