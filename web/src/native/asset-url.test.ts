import { afterEach, describe, expect, it } from 'vitest';
import { assetPathOf, assetUrl, mediaUrl } from './asset-url';
import { installFakeShell, type FakeShell } from './testing/fake-shell';

describe('assetUrl', () => {
  it('encodes a path as the shell does', () => {
    // The same cases as the shell's own test of asset_url.
    expect(assetUrl('/home/a b/录音 1.wav')).toBe('asset://localhost/%2Fhome%2Fa%20b%2F%E5%BD%95%E9%9F%B3%201.wav');
    expect(assetUrl('/x/A-z_0.9~')).toBe('asset://localhost/%2Fx%2FA-z_0.9~');
    expect(assetUrl("/x/it's (1)*!")).toBe("asset://localhost/%2Fx%2Fit's%20(1)*!");
  });

  it('gives back the path of an asset URL and nothing for any other address', () => {
    for (const path of ['/home/a b/录音 1.wav', "/x/it's (1)*!", '/d/100%.wav']) expect(assetPathOf(assetUrl(path))).toBe(path);
    expect(assetPathOf(assetUrl('/a.wav') + '?t=1')).toBe('/a.wav');
    for (const url of ['blob:karvo://localhost/1', 'http://127.0.0.1:1/s/%2Fa.wav', 'asset://localhost/a.wav', 'asset://localhost/%2Fbad%2'])
      expect(assetPathOf(url)).toBeUndefined();
  });
});

describe('mediaUrl', () => {
  let shell: FakeShell | undefined;
  afterEach(() => shell?.remove());

  it('puts the path after the media server’s base, encoded as in an asset URL', () => {
    shell = installFakeShell({ mediaBase: 'http://127.0.0.1:4711/0123abcd/' });
    expect(mediaUrl('/home/a b/录音 1.wav')).toBe('http://127.0.0.1:4711/0123abcd/%2Fhome%2Fa%20b%2F%E5%BD%95%E9%9F%B3%201.wav');
  });

  it('is the asset URL where the shell runs no media server', () => {
    shell = installFakeShell();
    expect(mediaUrl('/a b.wav')).toBe(assetUrl('/a b.wav'));
  });
});
