import { describe, expect, it } from 'vitest';
import { meetingApplicationOptions, selectionAfterChange } from './meeting-applications';

describe('the meeting applications offered', () => {
  it('lists the platform\u2019s applications by tier, named for the interface language', () => {
    expect(meetingApplicationOptions('en').map((o) => o.label)).toEqual([
      'Zoom', 'Webex', 'Teams', 'VooV Meeting', 'Discord', 'Slack', 'DingTalk', 'Lark', 'Chrome',
    ]);
    expect(meetingApplicationOptions('zh').map((o) => o.label).slice(3)).toEqual(['腾讯会议', 'Discord', 'Slack', '钉钉', '飞书', 'Chrome']);
    expect(meetingApplicationOptions('ja')[3]!.label).toBe('腾讯会议');
    expect(meetingApplicationOptions('en', 'macos').map((o) => o.value)).toContain('safari');
  });

  it.each([
    ['keeps a stored application that is not installed', ['zoom', 'lark'], ['zoom'], ['zoom', 'teams'], ['zoom', 'lark']],
    ['drops an installed one the user unchose', ['zoom', 'teams'], ['teams'], ['zoom', 'teams'], ['teams']],
    ['puts the ids in the catalogue\u2019s order', [], ['lark', 'zoom'], ['zoom', 'lark'], ['zoom', 'lark']],
    ['never adds an application that is not installed', [], ['slack'], ['zoom'], []],
  ] as const)('%s', (_name, stored, chosen, installed, result) => {
    expect(selectionAfterChange([...stored], [...chosen], [...installed])).toEqual(result);
  });
});
