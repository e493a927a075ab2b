// What the settings page asks of the system for the meeting reminder: the
// installed meeting applications, the permissions the monitor needs and
// their system settings, and the platform whose applications are offered.
// The reminder itself is stored through settings/; main-page's monitor
// follows the stored value.
import {
  auditMeetingMonitorPermissions,
  isNativeShell,
  listInstalledMeetingMonitorApplications,
  openMeetingMonitorPermissionSettings,
  osType,
  type MeetingApplicationId,
} from '../native';
import type { MeetingPlatform } from './meeting-applications';

export interface RequiredPermission {
  kind: string;
  // Granted, or not required after all.
  satisfied: boolean;
}

/** The permissions the monitor requires; it may run when all are satisfied. */
export async function requiredMeetingPermissions(): Promise<RequiredPermission[]> {
  const audit = await auditMeetingMonitorPermissions();
  return audit.items
    .filter((i) => i.required)
    .map((i) => ({ kind: i.kind, satisfied: i.status === 'granted' || i.status === 'notRequired' }));
}

export async function installedMeetingApplications(): Promise<MeetingApplicationId[]> {
  return (await listInstalledMeetingMonitorApplications()).applicationIds;
}

export const openMeetingPermissionSettings = (kind: string): Promise<unknown> => openMeetingMonitorPermissionSettings(kind);

/** The platform whose applications the reminder offers; this build takes
 *  the Windows side on Linux. */
export async function meetingPlatform(): Promise<MeetingPlatform> {
  if (!isNativeShell()) return 'windows';
  const type = await osType().catch(() => 'linux');
  return type === 'macos' ? 'macos' : 'windows';
}
