// The URL under which a page loads a local file: the shell's "asset" scheme,
// followed by the file's absolute path percent-encoded as encodeURIComponent
// does ("/" included), the same form the native side hands out. The shell
// serves only files of its asset scope (the application data folder) and
// answers byte ranges.
export const ASSET_URL_PREFIX = 'asset://localhost/';

export function assetUrl(absolutePath: string): string {
  return ASSET_URL_PREFIX + encodeURIComponent(absolutePath);
}
