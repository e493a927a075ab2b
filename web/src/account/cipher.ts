// The account service's message cipher: AES-128-CBC with PKCS#7 padding
// (Web Crypto's AES-CBC), the key the raw MD5 of the lower-case hex MD5 of
// the message's nonce, the IV the service's fixed 16-character text, the
// ciphertext written as lower-case hex.
//
// The key follows from a nonce sent in clear beside the message, so the
// cipher hides nothing from anyone on the path: the transport's TLS does
// (settings/server-base-url.ts admits no other base URL).
import { md5 } from 'js-md5';

const utf8 = new TextEncoder();

async function keyOf(nonce: string, usage: KeyUsage): Promise<CryptoKey> {
  const raw = new Uint8Array(md5.arrayBuffer(md5.hex(nonce)));
  return crypto.subtle.importKey('raw', raw, { name: 'AES-CBC' }, false, [usage]);
}

function ivOf(iv: string): Uint8Array<ArrayBuffer> {
  const bytes = utf8.encode(iv);
  if (bytes.length !== 16) throw new Error('Invalid account cipher IV: 16 bytes expected');
  return bytes;
}

const HEX = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'));

export function bytesToHex(bytes: Uint8Array): string {
  let out = '';
  for (const b of bytes) out += HEX[b];
  return out;
}

export function hexToBytes(hex: string): Uint8Array<ArrayBuffer> {
  if (hex.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(hex)) throw new Error('Invalid encrypted message: not hexadecimal');
  const out = new Uint8Array(hex.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return out;
}

export async function encryptAccountMessage(plainText: string, nonce: string, iv: string): Promise<string> {
  const key = await keyOf(nonce, 'encrypt');
  const cipher = await crypto.subtle.encrypt({ name: 'AES-CBC', iv: ivOf(iv) }, key, utf8.encode(plainText));
  return bytesToHex(new Uint8Array(cipher));
}

export async function decryptAccountMessage(hexText: string, nonce: string, iv: string): Promise<string> {
  const key = await keyOf(nonce, 'decrypt');
  const plain = await crypto.subtle.decrypt({ name: 'AES-CBC', iv: ivOf(iv) }, key, hexToBytes(hexText));
  return new TextDecoder('utf-8', { fatal: true }).decode(plain);
}

/** 16 lower-case hex characters from 8 secure random bytes. */
export function makeNonce(): string {
  return bytesToHex(crypto.getRandomValues(new Uint8Array(8)));
}
