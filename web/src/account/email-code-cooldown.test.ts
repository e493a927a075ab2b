import { describe, expect, it } from 'vitest';
import { EmailCodeCooldown, isEmailAddress } from './email-code-cooldown';

describe('e-mail code cooldown', () => {
  it('one wait per scene and e-mail, whatever the case and blanks', () => {
    let now = 0;
    const c = new EmailCodeCooldown(() => now);
    c.started('sign_in', ' Ana@Example.test ');
    now = 100;
    expect(c.remainingSeconds('sign_in', 'ana@example.test')).toBe(60);
    expect(c.remainingSeconds('bind', 'ana@example.test')).toBe(0);
    now = 59_001;
    expect(c.remainingSeconds('sign_in', 'ANA@example.test')).toBe(1);
    now = 70_000;
    expect(c.remainingSeconds('sign_in', 'ana@example.test')).toBe(0);
  });
  it.each([
    ['a@b.c', true],
    ['a b@c.d', false],
    ['a@b', false],
    ['@b.c', false],
  ])('%s is an address: %s', (text, ok) => expect(isEmailAddress(text)).toBe(ok));
});
