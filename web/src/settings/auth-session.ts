// The saved sign-in session is never kept in local storage: it lives in the
// protected per-user store. Earlier versions wrote it here under the same
// name; such an entry is read once, moved by the session layer, then removed.
import { StorageKeys } from './keys';
import { readStored, removeStored } from './local-kv';

/** The entry an earlier version left here, as stored, or nothing. */
export const readLegacyAuthSession = (): unknown => readStored(StorageKeys.AUTH_SESSION);
export const removeLegacyAuthSession = (): void => removeStored(StorageKeys.AUTH_SESSION);
