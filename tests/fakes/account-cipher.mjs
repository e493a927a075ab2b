// The account service's message cipher, as the service itself applies it,
// over Node's crypto: AES-128-CBC with PKCS#7 padding, the key the raw MD5
// of the lower-case hex MD5 of the nonce, the IV the 16-byte fixed text,
// lower-case hex on the wire.
import { createCipheriv, createDecipheriv, createHash, randomBytes } from 'node:crypto';

const keyOf = (nonce) => createHash('md5').update(createHash('md5').update(nonce, 'utf8').digest('hex'), 'utf8').digest();

export function encrypt(plainText, nonce, iv) {
  const c = createCipheriv('aes-128-cbc', keyOf(nonce), Buffer.from(iv, 'utf8'));
  return Buffer.concat([c.update(plainText, 'utf8'), c.final()]).toString('hex');
}

export function decrypt(hexText, nonce, iv) {
  const d = createDecipheriv('aes-128-cbc', keyOf(nonce), Buffer.from(iv, 'utf8'));
  return Buffer.concat([d.update(Buffer.from(hexText, 'hex')), d.final()]).toString('utf8');
}

export const newNonce = () => randomBytes(8).toString('hex');
