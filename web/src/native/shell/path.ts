// The shell's path service: the folders the pages ask for.
import { invokeCommand } from '../client';

/** The application data folder, absolute. */
export const appDataDir = () => invokeCommand<string>('plugin:path|resolve_directory', { directory: 'AppData' });
