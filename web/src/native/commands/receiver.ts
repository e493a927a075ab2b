// The phone file receiver commands; outside the native shell a page-local
// status stands in for the service.
import { invokeCommand, isNativeShell } from '../client';
import { listenEvent } from '../events';
import { DesktopReceiveMobileFile } from '../names';
import { browserFallbacks } from '../fallbacks';

export interface DesktopReceiveMobileFileStatus {
  serviceStatus: string;
  connectedDeviceCount: number;
  receiving: boolean;
  lastError?: string | null;
  updatedAt: number;
}

export function startDesktopReceiveMobileFileService() {
  if (!isNativeShell()) return Promise.resolve(browserFallbacks.receiverStatus('started'));
  return invokeCommand<DesktopReceiveMobileFileStatus>(DesktopReceiveMobileFile.START_SERVICE);
}
export function stopDesktopReceiveMobileFileService() {
  if (!isNativeShell()) return Promise.resolve(browserFallbacks.receiverStatus('stopped'));
  return invokeCommand<DesktopReceiveMobileFileStatus>(DesktopReceiveMobileFile.STOP_SERVICE);
}
export function restartDesktopReceiveMobileFileService() {
  if (!isNativeShell()) {
    browserFallbacks.receiverStatus('starting');
    return Promise.resolve(browserFallbacks.receiverStatus('started'));
  }
  return invokeCommand<DesktopReceiveMobileFileStatus>(DesktopReceiveMobileFile.RESTART_SERVICE);
}
export function getDesktopReceiveMobileFileServiceStatus() {
  if (!isNativeShell()) return Promise.resolve(browserFallbacks.receiverStatus());
  return invokeCommand<DesktopReceiveMobileFileStatus>(DesktopReceiveMobileFile.GET_SERVICE_STATUS);
}

/** A file from the phone, already stored in "audio/" by the receiver. */
export interface MobileFileReceivedEvent {
  url: string;
  createdAt?: number;
  duration: number;
  fileName: string;
  receivedAt?: number;
  size: number;
  title?: string;
}
export const listenReceiveStatusChanged = (handler: (s: DesktopReceiveMobileFileStatus) => void) =>
  listenEvent(DesktopReceiveMobileFile.STATUS_CHANGED_EVENT, handler);
export const listenMobileFileReceived = (handler: (f: MobileFileReceivedEvent) => void) =>
  listenEvent(DesktopReceiveMobileFile.RECEIVED_EVENT, handler);
