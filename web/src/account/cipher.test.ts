// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { decrypt, encrypt } from '../../../tests/fakes/account-cipher.mjs';
import { decryptAccountMessage, encryptAccountMessage, makeNonce } from './cipher';

const IV = '0123456789abcdef';

describe('account message cipher', () => {
  const texts = [
    ['empty object', '{}'],
    ['ascii', JSON.stringify({ email: 'a@b.test', scene: 'sign_in' })],
    ['non-ascii', JSON.stringify({ name: '会议纪要 — ノート ✓' })],
    ['one block exactly', 'x'.repeat(16)],
  ] as const;

  it.each(texts)('%s: equals the service cipher and deciphers back', async (_name, text) => {
    const nonce = makeNonce();
    const hex = await encryptAccountMessage(text, nonce, IV);
    expect(hex).toBe(encrypt(text, nonce, IV));
    expect(hex).toMatch(/^[0-9a-f]+$/);
    expect(hex.length % 32).toBe(0);
    expect(await decryptAccountMessage(hex, nonce, IV)).toBe(text);
    expect(decrypt(hex, nonce, IV)).toBe(text);
  });

  it('deciphers what the service enciphered', async () => {
    const nonce = makeNonce();
    expect(await decryptAccountMessage(encrypt('{"a":"é"}', nonce, IV), nonce, IV)).toBe('{"a":"é"}');
  });

  it('makes 16 lower-case hex nonces, fresh each time', () => {
    const a = makeNonce();
    expect(a).toMatch(/^[0-9a-f]{16}$/);
    expect(makeNonce()).not.toBe(a);
  });

  it('refuses an IV that is not 16 bytes', async () => {
    await expect(encryptAccountMessage('{}', makeNonce(), 'short')).rejects.toThrow('Invalid account cipher IV');
  });
});
