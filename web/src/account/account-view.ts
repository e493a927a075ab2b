// What the account page shows of the session: the e-mail in its masked
// form, the user id, the title line and one entry per linked sign-in method.
import type { AuthSliceState } from './auth-slices';
import type { IdentityProvider } from './auth-types';

/** The local part cut to its first two characters, "***" and its last one
 *  (first character and "***" when it has at most three); a text without
 *  an "@" after its first character stays as it is. */
export function maskEmail(text: string): string {
  const t = text.trim();
  const at = t.indexOf('@', 1);
  if (at < 0) return t;
  const local = Array.from(t.slice(0, at));
  const masked = local.length > 3 ? local.slice(0, 2).join('') + '***' + local[local.length - 1] : local[0] + '***';
  return masked + t.slice(at);
}

export interface AccountIdentityView {
  provider: IdentityProvider;
  providerEmail: string;
  displayEmail: string;
  isPrimaryEmail: boolean;
  isVerified: boolean;
  // Apple sign-in is linked only on Apple devices.
  canLaunchBindOnWindows: boolean;
}

export interface AccountView {
  email: string;
  uidText: string;
  userTitle: string;
  identities: AccountIdentityView[];
}

export function accountViewOf(auth: Pick<AuthSliceState, 'email' | 'userName' | 'traceId' | 'identities'>): AccountView {
  const primary = auth.identities.find((i) => i.provider === 'email' && i.isPrimaryEmail) ?? auth.identities.find((i) => i.isPrimaryEmail);
  const email = primary?.providerEmail || auth.email;
  const seen = new Set<IdentityProvider>();
  const identities: AccountIdentityView[] = [];
  for (const i of auth.identities) {
    if (seen.has(i.provider)) continue;
    seen.add(i.provider);
    identities.push({
      provider: i.provider,
      providerEmail: i.providerEmail,
      displayEmail: maskEmail(i.providerEmail),
      isPrimaryEmail: i.isPrimaryEmail,
      isVerified: i.isVerified,
      canLaunchBindOnWindows: i.provider !== 'apple',
    });
  }
  return {
    email,
    uidText: auth.traceId,
    userTitle: auth.userName?.trim() || primary?.providerUserName?.trim() || maskEmail(email),
    identities,
  };
}
