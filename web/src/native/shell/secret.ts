// The shell's "secret" service: the one protected item of the signed-in
// session, kept in the desktop keyring. The item's name is fixed on the
// native side; the page hands over the base URL that issued the record.
import { invokeCommand } from '../client';

/** The stored text, or null when there is none. */
export const secretGet = () => invokeCommand<string | null>('plugin:secret|get');
export const secretSet = (secret: string, issuer: string) => invokeCommand<null>('plugin:secret|set', { secret, issuer });
export const secretDelete = () => invokeCommand<null>('plugin:secret|delete');
