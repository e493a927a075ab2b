// The meeting monitor front end of main-page: its descriptor and the
// monitor that follows the reminder settings and the meeting sessions.
export { meetingMonitorFeature } from './meeting-monitor-feature';
export { MeetingMonitorFrontEnd, sessionKeyOf, type MonitorNative } from './meeting-monitor';
