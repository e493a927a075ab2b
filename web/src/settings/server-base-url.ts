// The account service's address override (the about page's developer
// setting) and the one form every base URL is used in.
//
// The service's requests carry the user's bearer token, so a base URL is
// https, or plain http only to this machine (a local test server); any
// other address is refused, never used.
import { StorageKeys } from './keys';
import { readStored, removeStored, writeStored } from './local-kv';

export const INVALID_SERVER_BASE_URL = 'Invalid developer server base URL';

const LOOPBACK_HOST = /^(localhost|127(\.\d{1,3}){3}|\[::1\])$/i;

/** An absolute http(s) URL with a host, without its query and fragment and
 *  without trailing "/"; nothing for anything else. */
export function normalizeServerBaseUrl(value: unknown): string | undefined {
  if (typeof value !== 'string' || value.trim() === '') return undefined;
  let url: URL;
  try {
    url = new URL(value.trim());
  } catch {
    return undefined;
  }
  if (url.hostname === '') return undefined;
  if (url.protocol !== 'https:' && !(url.protocol === 'http:' && LOOPBACK_HOST.test(url.hostname))) return undefined;
  url.search = '';
  url.hash = '';
  return url.toString().replace(/\/+$/, '');
}

/** The normalised override, or nothing (the built-in address applies). */
export const readDeveloperServerBaseUrl = (): string | undefined =>
  normalizeServerBaseUrl(readStored(StorageKeys.DEVELOPER_SERVER_BASE_URL));

/** Stores the normalised override and answers it; an empty value removes
 *  the override; an address that does not normalise fails and stores nothing. */
export function writeDeveloperServerBaseUrl(value: string | undefined): string | undefined {
  if (value === undefined || value.trim() === '') {
    removeStored(StorageKeys.DEVELOPER_SERVER_BASE_URL);
    return undefined;
  }
  const normalized = normalizeServerBaseUrl(value);
  if (normalized === undefined) throw new Error(INVALID_SERVER_BASE_URL);
  writeStored(StorageKeys.DEVELOPER_SERVER_BASE_URL, normalized);
  return normalized;
}
