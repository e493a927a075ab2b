// The URL under which a page loads a local file: the shell's "asset" scheme,
// followed by the file's absolute path with every byte but the unreserved
// ones percent-encoded ("/" included). The shell serves only files of its
// asset scope (the application data folder) and answers byte ranges.
export const ASSET_URL_PREFIX = 'asset://localhost/';

export function assetUrl(absolutePath: string): string {
  // encodeURIComponent leaves !'()* as they are; the shell's form encodes them.
  return (
    ASSET_URL_PREFIX +
    encodeURIComponent(absolutePath).replace(/[!'()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase())
  );
}
