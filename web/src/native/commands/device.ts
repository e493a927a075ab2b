// Device identity, sign-in loopback and update check commands.
import { invokeCommand } from '../client';
import { AppUpdate, Device, GoogleOAuth } from '../names';

export const getDeviceUuid = () => invokeCommand<string>(Device.GET_DEVICE_UUID);
export const getDeviceName = () => invokeCommand<string>(Device.GET_DEVICE_NAME);

export interface GoogleOAuthLoopbackStart {
  redirectUri: string;
  requestId: string;
}
export const startGoogleOAuthLoopback = () => invokeCommand<GoogleOAuthLoopbackStart>(GoogleOAuth.START_LOOPBACK);

export interface CheckAppUpdateInput {
  endpoint: string;
  headers?: Record<string, string>;
  timeoutMs?: number;
  allowDowngrades?: boolean;
}
export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
}
export const checkAppUpdate = (input: CheckAppUpdateInput) =>
  invokeCommand<UpdateMetadata | null>(AppUpdate.CHECK_APP_UPDATE, { input });
