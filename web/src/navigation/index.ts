// Where a window's pages are and how windows are opened: the routes, the
// settings window and its navigation event.
export {
  ROUTE_HOME,
  ROUTE_HOME_DETAIL,
  ROUTE_HOME_SEARCH,
  ROUTE_MEETING_RECORDER,
  ROUTE_ROOT,
  ROUTE_SETTING,
  ROUTE_SETTING_ABOUT,
  ROUTE_SETTING_AIMODEL,
  ROUTE_SETTING_CALLWORD,
  ROUTE_SETTING_CALLWORD_TEMPLET,
  ROUTE_SETTING_FOUNDATION,
  ROUTE_SETTING_SHORTCUT,
  ROUTE_SETTING_SUBSCRIBE_ACCOUNT,
  ROUTE_SETTING_WHOLE,
  routeWithFocus,
  type SettingFocus,
} from './routes';
export { openSettingWindow, openWindow, SETTING_WINDOW_TITLE, type SettingWindowOptions } from './open-window';
export { listenSettingWindowNavigate, type SettingNavigation } from './setting-navigate';
