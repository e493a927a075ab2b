// The meeting reminder as the settings page sets it: the applications it
// can watch and their names, the installed ones, the permissions it needs.
export {
  MEETING_APPLICATIONS,
  meetingApplicationOptions,
  selectionAfterChange,
  type MeetingApplicationId,
  type MeetingApplicationOption,
  type MeetingPlatform,
} from './meeting-applications';
export {
  installedMeetingApplications,
  meetingPlatform,
  openMeetingPermissionSettings,
  requiredMeetingPermissions,
  type RequiredPermission,
} from './meeting-reminder';
