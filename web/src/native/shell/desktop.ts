// The shell's notification, opener and dialog services.
import { invokeCommand } from '../client';

export const isNotificationPermissionGranted = () => invokeCommand<boolean>('plugin:notification|is_permission_granted');
export const requestNotificationPermission = () => invokeCommand<string>('plugin:notification|request_permission');
export const showNotification = (options: { title: string; body?: string; autoCancel?: boolean; extra?: unknown }) =>
  invokeCommand<null>('plugin:notification|notify', { options });

export const openUrl = (url: string) => invokeCommand<null>('plugin:opener|open_url', { url });

export interface DialogFilter {
  name: string;
  extensions: string[];
}
/** The path the user chose, or null when the dialog was cancelled. */
export const saveDialog = (options: { title?: string; defaultPath?: string; filters?: DialogFilter[] }) =>
  invokeCommand<string | null>('plugin:dialog|save', { options });
export const openDialog = (options: { title?: string; defaultPath?: string; filters?: DialogFilter[]; multiple?: boolean; directory?: boolean }) =>
  invokeCommand<string | string[] | null>('plugin:dialog|open', { options });
