export function encrypt(plainText: string, nonce: string, iv: string): string;
export function decrypt(hexText: string, nonce: string, iv: string): string;
export function newNonce(): string;
