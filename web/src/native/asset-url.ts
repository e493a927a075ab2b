// The URLs under which a page loads a local file.
//
// The shell's "asset" scheme: the prefix followed by the file's absolute
// path percent-encoded as encodeURIComponent does ("/" included), the same
// form the native side hands out. The shell serves only files of its asset
// scope (the application data folder) and answers byte ranges.
//
// The media player's: WebKitGTK plays media through GStreamer, which reads
// http but not the app's own schemes, so the shell also serves the asset
// scope to the player from a loopback server of its own, under a base that
// it hands only to its pages; the path follows it encoded as above.
import { nativeMediaBase } from './client';

export const ASSET_URL_PREFIX = 'asset://localhost/';

export function assetUrl(absolutePath: string): string {
  return ASSET_URL_PREFIX + encodeURIComponent(absolutePath);
}

/** The absolute path an asset URL names; undefined for any other address. */
export function assetPathOf(url: string): string | undefined {
  if (!url.startsWith(ASSET_URL_PREFIX)) return undefined;
  try {
    const path = decodeURIComponent(url.slice(ASSET_URL_PREFIX.length).split(/[?#]/, 1)[0]!);
    return path.startsWith('/') ? path : undefined;
  } catch {
    return undefined;
  }
}

/** Where the media player streams a local file from: the shell's media
 *  server, or the asset URL where the shell runs none. */
export function mediaUrl(absolutePath: string): string {
  const base = nativeMediaBase();
  return base ? base + encodeURIComponent(absolutePath) : assetUrl(absolutePath);
}
