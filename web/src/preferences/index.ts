// The user's preferences as the window shows them: the "setter" slice and
// its selectors, filled from the stored switches when the window loads.
export { preferencesFeature, type PreferenceActions } from './preferences-feature';
export {
  selectIsCrashLoggerSwitch,
  selectLanguageType,
  setIsAnalyticsSwitch,
  setIsCrashLoggerSwitch,
  setIsNoticeSwitch,
  setIsOpenRecorderSwitch,
  setIsOpenSettingWindow,
  setLanguageType,
  type SetterState,
} from './setter-slice';
