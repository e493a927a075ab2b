import { describe, expect, it } from 'vitest';
import { accountViewOf, maskEmail } from './account-view';
import type { Identity } from './auth-types';

describe('e-mail masking', () => {
  it.each([
    ['alice@example.com', 'al***e@example.com'],
    ['bob@example.com', 'b***@example.com'],
    ['anna@example.com', 'an***a@example.com'],
    ['ann@example.com', 'a***@example.com'],
    ['a@x.io', 'a***@x.io'],
    ['  alice@example.com ', 'al***e@example.com'],
    ['@example.com', '@example.com'],
    ['no-at-sign', 'no-at-sign'],
    ['', ''],
    ['\u6f22\u5b57\u3055\u3093@example.jp', '\u6f22\u5b57***\u3093@example.jp'],
  ])('%j shows as %j', (text, shown) => expect(maskEmail(text)).toBe(shown));
});

const identity = (provider: Identity['provider'], providerEmail: string, isPrimaryEmail = false): Identity => ({
  provider,
  providerUid: provider + '-1',
  providerEmail,
  providerUserName: provider === 'google' ? 'Google Alice' : '',
  isVerified: true,
  isPrimaryEmail,
});

describe('the account page\u2019s view of the session', () => {
  it('takes the primary e-mail identity\u2019s address and masks each linked method once', () => {
    const view = accountViewOf({
      email: 'old@example.com',
      userName: null,
      traceId: 'trace-1001',
      identities: [identity('google', 'alice@gmail.com'), identity('email', 'alice@example.com', true), identity('google', 'x@gmail.com')],
    });
    expect(view).toEqual({
      email: 'alice@example.com',
      uidText: 'trace-1001',
      userTitle: 'al***e@example.com',
      identities: [
        { provider: 'google', providerEmail: 'alice@gmail.com', displayEmail: 'al***e@gmail.com', isPrimaryEmail: false, isVerified: true, canLaunchBindOnWindows: true },
        { provider: 'email', providerEmail: 'alice@example.com', displayEmail: 'al***e@example.com', isPrimaryEmail: true, isVerified: true, canLaunchBindOnWindows: true },
      ],
    });
  });

  it('titles the page with the user name, else the primary identity\u2019s name, else the masked e-mail', () => {
    const base = { email: 'bob@example.com', traceId: 't', identities: [] as Identity[] };
    expect(accountViewOf({ ...base, userName: 'Bobby' }).userTitle).toBe('Bobby');
    expect(accountViewOf({ ...base, userName: '  ' }).userTitle).toBe('b***@example.com');
    const google = { ...identity('google', 'bob@gmail.com', true) };
    expect(accountViewOf({ ...base, userName: null, identities: [google] }).userTitle).toBe('Google Alice');
    expect(accountViewOf({ ...base, userName: null, identities: [identity('apple', '')] }).identities[0]!.canLaunchBindOnWindows).toBe(false);
  });
});
