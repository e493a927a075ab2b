import { describe, expect, it } from 'vitest';
import { assetUrl } from './asset-url';

describe('assetUrl', () => {
  it('encodes a path as the shell does', () => {
    // The same cases as the shell's own test of asset_url.
    expect(assetUrl('/home/a b/录音 1.wav')).toBe('asset://localhost/%2Fhome%2Fa%20b%2F%E5%BD%95%E9%9F%B3%201.wav');
    expect(assetUrl('/x/A-z_0.9~')).toBe('asset://localhost/%2Fx%2FA-z_0.9~');
    expect(assetUrl("/x/it's (1)*!")).toBe("asset://localhost/%2Fx%2Fit's%20(1)*!");
  });
});
