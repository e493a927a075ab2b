// Every meeting application the native monitor knows, in the catalogue's order.
export const MEETING_APPLICATION_IDS = [
  'zoom', 'webex', 'teams', 'voov', 'discord', 'slack', 'chrome', 'safari', 'dingtalk', 'lark',
] as const;

export type MeetingApplicationId = (typeof MEETING_APPLICATION_IDS)[number];
