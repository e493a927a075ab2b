// The meeting monitor commands; outside the native shell they answer the
// browser's fallbacks.
import { invokeCommand, isNativeShell } from '../client';
import { listenEvent } from '../events';
import { MeetingMonitor } from '../names';
import { browserFallbacks } from '../fallbacks';
import type { MeetingApplicationId } from '../meeting-applications';

export interface MeetingMonitorStatusPayload {
  platform?: string;
  status: 'unsupported' | 'stopped' | 'starting' | 'started' | 'failed';
  updatedAt: number;
  lastError?: string | null;
  [key: string]: unknown;
}

export interface MeetingMonitorPermissionAudit {
  items: Array<{ kind: string; required: boolean; status: string }>;
  platform: string;
  updatedAt: number;
}

export interface InstalledMeetingApplications {
  applicationIds: MeetingApplicationId[];
  platform: string;
  updatedAt: number;
}

export function startMeetingMonitor(input: { selectedApplicationIds: MeetingApplicationId[] }) {
  if (!isNativeShell()) return Promise.resolve(browserFallbacks.startMeetingMonitor());
  return invokeCommand<MeetingMonitorStatusPayload>(MeetingMonitor.START, { input });
}
export function stopMeetingMonitor() {
  if (!isNativeShell()) return Promise.resolve(browserFallbacks.stopMeetingMonitor());
  return invokeCommand<MeetingMonitorStatusPayload>(MeetingMonitor.STOP);
}
export function getMeetingMonitorStatus() {
  if (!isNativeShell()) return Promise.resolve(browserFallbacks.getMeetingMonitorStatus());
  return invokeCommand<MeetingMonitorStatusPayload>(MeetingMonitor.GET_STATUS);
}
export function auditMeetingMonitorPermissions() {
  if (!isNativeShell()) return Promise.resolve(browserFallbacks.auditMeetingMonitorPermissions());
  return invokeCommand<MeetingMonitorPermissionAudit>(MeetingMonitor.AUDIT_PERMISSIONS);
}
export function openMeetingMonitorPermissionSettings(kind: string) {
  if (!isNativeShell()) return Promise.resolve(null);
  return invokeCommand<null>(MeetingMonitor.OPEN_PERMISSION_SETTINGS, { kind });
}
export function listInstalledMeetingMonitorApplications() {
  if (!isNativeShell()) return Promise.resolve(browserFallbacks.listInstalledMeetingMonitorApplications());
  return invokeCommand<InstalledMeetingApplications>(MeetingMonitor.LIST_INSTALLED_APPLICATIONS);
}

/** A meeting application's audio session, as the native monitor reports it. */
export interface MeetingSessionEvent {
  appId: string;
  appName: string;
  occurredAt: number;
  pid: number;
  processPath: string;
  sessionId: string;
}
export const listenMeetingSessionActive = (handler: (e: MeetingSessionEvent) => void) =>
  listenEvent(MeetingMonitor.SESSION_ACTIVE_EVENT, handler);
export const listenMeetingSessionInactive = (handler: (e: MeetingSessionEvent) => void) =>
  listenEvent(MeetingMonitor.SESSION_INACTIVE_EVENT, handler);
