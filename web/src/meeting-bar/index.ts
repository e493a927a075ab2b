// The meeting recorder bar: its descriptor, the page's view and controller,
// and the sending functions that set its view from any window.
export { meetingBarFeature, barMonitor } from './meeting-bar-feature';
export { MeetingBarController, PROMPT_SECONDS, type BarState, type BarUi } from './bar-controller';
export { MeetingBar } from './meeting-bar-view';
export {
  BarMessenger,
  barPlacement,
  barWindowConfig,
  BAR_WIDTH,
  VIEW_HEIGHTS,
  type BarView,
  type MeetingSession,
  type WindowStateMessage,
} from './bar-window';
