// The "setter" slice: window-wide switches the settings pages show.
import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { InterfaceLanguageSetting } from '../settings';

export interface SetterState {
  isOpenSettingWindow: boolean;
  languageType: InterfaceLanguageSetting;
  isNoticeSwitch: boolean;
  isCrashLoggerSwitch: boolean;
  isAnalyticsSwitch: boolean;
  isOpenRecorderSwitch: boolean;
}

const initialState: SetterState = {
  isOpenSettingWindow: false,
  // Replaced at load by the stored setting.
  languageType: 'follow_system',
  isNoticeSwitch: false,
  isCrashLoggerSwitch: true,
  isAnalyticsSwitch: true,
  isOpenRecorderSwitch: false,
};

export const setterSlice = createSlice({
  name: 'setter',
  initialState,
  reducers: {
    setIsOpenSettingWindow: (s, a: PayloadAction<boolean>) => void (s.isOpenSettingWindow = a.payload),
    setLanguageType: (s, a: PayloadAction<InterfaceLanguageSetting>) => void (s.languageType = a.payload),
    setIsNoticeSwitch: (s, a: PayloadAction<boolean>) => void (s.isNoticeSwitch = a.payload),
    setIsCrashLoggerSwitch: (s, a: PayloadAction<boolean>) => void (s.isCrashLoggerSwitch = a.payload),
    setIsAnalyticsSwitch: (s, a: PayloadAction<boolean>) => void (s.isAnalyticsSwitch = a.payload),
    setIsOpenRecorderSwitch: (s, a: PayloadAction<boolean>) => void (s.isOpenRecorderSwitch = a.payload),
  },
});

export const {
  setIsOpenSettingWindow,
  setLanguageType,
  setIsNoticeSwitch,
  setIsCrashLoggerSwitch,
  setIsAnalyticsSwitch,
  setIsOpenRecorderSwitch,
} = setterSlice.actions;

export const selectLanguageType = (state: { setter: SetterState }) => state.setter.languageType;
export const selectIsCrashLoggerSwitch = (state: { setter: SetterState }) => state.setter.isCrashLoggerSwitch;
