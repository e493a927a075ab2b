// The shell's OS information and application identity services.
import { invokeCommand } from '../client';

export const osPlatform = () => invokeCommand<string>('plugin:os|platform');
export const osType = () => invokeCommand<string>('plugin:os|os_type');
export const osVersion = () => invokeCommand<string>('plugin:os|version');
/** The user's locale as a language tag ("en-US"), or null. */
export const osLocale = () => invokeCommand<string | null>('plugin:os|locale');

export const appName = () => invokeCommand<string>('plugin:app|name');
export const appVersion = () => invokeCommand<string>('plugin:app|version');
