// The meeting applications the reminder can watch, with the names shown for
// them, the platforms they exist on and their tier (the order offered).
import type { MeetingApplicationId } from '../native';

export type { MeetingApplicationId };

export type MeetingPlatform = 'windows' | 'macos';

interface MeetingApplication {
  id: MeetingApplicationId;
  en: string;
  zh: string;
  platforms: readonly MeetingPlatform[];
  tier: number;
}

const BOTH: readonly MeetingPlatform[] = ['windows', 'macos'];

// fixed-text: the applications' own names, in the catalogue's order.
export const MEETING_APPLICATIONS: readonly MeetingApplication[] = [
  { id: 'zoom', en: 'Zoom', zh: 'Zoom', platforms: BOTH, tier: 1 },
  { id: 'webex', en: 'Webex', zh: 'Webex', platforms: BOTH, tier: 1 },
  { id: 'teams', en: 'Teams', zh: 'Teams', platforms: BOTH, tier: 1 },
  { id: 'voov', en: 'VooV Meeting', zh: '腾讯会议', platforms: BOTH, tier: 1 },
  { id: 'discord', en: 'Discord', zh: 'Discord', platforms: BOTH, tier: 2 },
  { id: 'slack', en: 'Slack', zh: 'Slack', platforms: BOTH, tier: 2 },
  { id: 'chrome', en: 'Chrome', zh: 'Chrome', platforms: BOTH, tier: 3 },
  { id: 'safari', en: 'Safari', zh: 'Safari', platforms: ['macos'], tier: 3 },
  { id: 'dingtalk', en: 'DingTalk', zh: '钉钉', platforms: BOTH, tier: 2 },
  { id: 'lark', en: 'Lark', zh: '飞书', platforms: BOTH, tier: 2 },
];

export interface MeetingApplicationOption {
  label: string;
  value: MeetingApplicationId;
}

/** The applications of the platform, by tier (stable), named in English
 *  for an English interface and in Chinese for any other. */
export function meetingApplicationOptions(language: string, platform: MeetingPlatform = 'windows'): MeetingApplicationOption[] {
  return MEETING_APPLICATIONS.filter((a) => a.platforms.includes(platform))
    .map((a, index) => ({ a, index }))
    .sort((x, y) => x.a.tier - y.a.tier || x.index - y.index)
    .map(({ a }) => ({ label: language === 'en' ? a.en : a.zh, value: a.id }));
}

/** The stored selection after the user chose `chosen` among the installed
 *  applications: the chosen installed ids and the stored ids of
 *  applications that are not installed, in the catalogue's order. */
export function selectionAfterChange(
  stored: readonly MeetingApplicationId[],
  chosen: readonly MeetingApplicationId[],
  installed: readonly MeetingApplicationId[],
): MeetingApplicationId[] {
  return MEETING_APPLICATIONS.map((a) => a.id).filter(
    (id) => (chosen.includes(id) && installed.includes(id)) || (stored.includes(id) && !installed.includes(id)),
  );
}
