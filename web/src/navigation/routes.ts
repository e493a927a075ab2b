// The routes of the page, the part of the address after "#".
export const ROUTE_ROOT = '/';
export const ROUTE_HOME = '/home';
export const ROUTE_HOME_DETAIL = '/home/detail';
export const ROUTE_HOME_SEARCH = '/home/search';
export const ROUTE_MEETING_RECORDER = '/meeting-recorder';
export const ROUTE_SETTING = '/setting';
export const ROUTE_SETTING_FOUNDATION = '/setting/foundation';
export const ROUTE_SETTING_SHORTCUT = '/setting/shortcut';
export const ROUTE_SETTING_AIMODEL = '/setting/aimodel';
export const ROUTE_SETTING_WHOLE = '/setting/whole';
export const ROUTE_SETTING_CALLWORD = '/setting/callword';
export const ROUTE_SETTING_CALLWORD_TEMPLET = '/setting/callword-templet';
export const ROUTE_SETTING_SUBSCRIBE_ACCOUNT = '/setting/subscribe/account';
export const ROUTE_SETTING_ABOUT = '/setting/about';

/** Focus values of the settings window (the query parameter "focus"). */
export type SettingFocus = 'wholeAutoSettings' | 'wholeRecordingRealtime';

/** A route with the settings focus as its query. */
export const routeWithFocus = (route: string, focus?: SettingFocus | string) => (focus ? `${route}?focus=${focus}` : route);
