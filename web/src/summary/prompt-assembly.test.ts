import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { promptVariant } from '../db';
import { cleanTitle, linkTimeMarks, processSummaryReply, summaryPreview } from './post-process';
import {
  assemblePrompt,
  clockText,
  durationText,
  fillPlaceholders,
  outputTemplateFingerprint,
  transcriptLines,
} from './prompt-assembly';
import type { ResolvedPrompt, TranscriptInput } from './summary-types';

const zh = promptVariant('zh', '## 纪要');
const en = promptVariant('en', '## Minutes');

describe('the transcript in the prompt', () => {
  const line = (start: number, speakerName: string, variant = zh) => transcriptLines({ segments: [{ start, speakerName, text: 'words' }], text: '' }, variant);
  it.each([
    ['an hour and more, a default name in any case, Chinese labels', 3725.4, 'speaker 3', zh, '[01:02:05] 发言人 3: words'],
    ['an alias with blanks before the number', 61, '说话人  2', en, '[01:01] Speaker 2: words'],
    ['a name of the user stays', 12, 'Alice', zh, '[00:12] Alice: words'],
    ['no name: time and text only', 7, '', zh, '[00:07] words'],
    ['speaker 0 is no default name', 5, 'Speaker 0', zh, '[00:05] Speaker 0: words'],
    ['a negative start reads 0', -3, 'Bob', en, '[00:00] Bob: words'],
  ])('%s', (_n, start, name, variant, expected) => expect(line(start, name, variant)).toBe(expected));

  it('skips segments without text and falls back to the plain text', () => {
    expect(transcriptLines({ segments: [{ start: 1, speakerName: 'A', text: '  ' }, { start: 2, speakerName: 'B', text: ' two ' }], text: '' }, en)).toBe('[00:02] B: two');
    expect(transcriptLines({ segments: [{ start: 1, text: ' ' }], text: ' only text ' }, en)).toBe('only text');
  });

  it.each([
    [0, '00:00'],
    [59.9, '00:59'],
    [3599, '59:59'],
    [3600, '01:00:00'],
    [36125, '10:02:05'],
  ])('writes %s s as %s', (s, text) => expect(clockText(s)).toBe(text));
});

describe('placeholders', () => {
  it.each([
    [12.46, '12.5'],
    [3.0, '3'],
    [0.04, '0'],
    [undefined, ''],
    [Number.NaN, ''],
  ])('a duration of %s minutes reads "%s"', (m, text) => expect(durationText(m)).toBe(text));

  it('fills in one pass: a filled value is never read again, unknown names stay', () => {
    const out = fillPlaceholders('T={{transcript}} F={{output_format}} X={{unknown}}', { transcript: 'says {{output_format}}', output_format: 'FORMAT' });
    expect(out).toBe('T=says {{output_format}} F=FORMAT X={{unknown}}');
  });

  it('the fingerprint is md5sum of language ":" content in UTF-8', () => {
    const content = '## 会议纪要\n- 要点';
    const md5sum = execFileSync('md5sum', { input: Buffer.from('zh:' + content, 'utf8') }).toString().split(' ')[0];
    expect(outputTemplateFingerprint('zh', content)).toBe(md5sum);
    expect(outputTemplateFingerprint('zh', content)).toMatch(/^[0-9a-f]{32}$/);
  });
});

describe('the assembled snapshot', () => {
  const prompt: ResolvedPrompt = {
    effectiveInterfaceLanguage: 'zh',
    templateId: 3,
    templateTitle: '会议纪要',
    systemPromptText: 'Date {{event_date}}, {{duration_minutes}} min, {{industry}}',
    promptTemplateContent: ' ## 纪要 ',
    promptVariant: zh,
    userPromptLanguage: 'zh',
    userPromptTemplateText: '{{transcript}}\nIn {{output_language}}:\n{{output_format}}',
    outputTemplateSourceLanguage: 'zh',
    outputTemplateSourceFingerprint: 'f',
    source: 'selected',
  };
  const transcript: TranscriptInput = {
    fileId: 4,
    text: 'x',
    resultVersion: 2,
    segments: [{ start: 3725.4, speakerName: 'speaker 3', text: 'use {{output_format}} please' }],
    audioLanguageCode: 'en',
    audioLanguageEnglishName: 'English',
    audioLanguagePrompt: '英语',
    eventDate: '2024-05-06',
    durationMinutes: 12.46,
  };

  it('fills both prompts and keeps the literal placeholder of the transcript', () => {
    const s = assemblePrompt({ prompt, transcript, systemPromptText: prompt.systemPromptText, userPromptText: prompt.userPromptTemplateText, translated: { template: '## Minutes', language: 'en' } });
    expect(s.systemPromptText).toBe('Date 2024-05-06, 12.5 min, 会议纪要');
    expect(s.userPromptText).toBe('[01:02:05] 发言人 3: use {{output_format}} please\nIn English:\n## Minutes');
    expect(s).toMatchObject({ prompt: s.userPromptText, resolvedOutputTemplate: '## Minutes', resolvedOutputLanguage: 'en', title: '会议纪要', source: 'selected', audioLanguagePrompt: '英语' });
  });

  it('without a translation the source template is sent, in the output language named', () => {
    const s = assemblePrompt({ prompt, transcript, systemPromptText: '', userPromptText: '' });
    expect(s.resolvedOutputTemplate).toBe('## 纪要');
    expect(s.resolvedOutputLanguage).toBe('English');
    expect(s.userPromptTemplateText).toBe(prompt.userPromptTemplateText);
  });
});

describe('post-processing a reply', () => {
  const seek = (t: number) => `(tavro://audio/seek?fileId=9&t=${t})`;
  it.each([
    ['[14:37] start', `[14:37]${seek(877)} start`],
    ['at [75:08].', `at [75:08]${seek(4508)}.`],
    ['at [1:15:08]', `at [1:15:08]${seek(4508)}`],
    ['[01:02:05]', `[01:02:05]${seek(3725)}`],
    ['[14:37](x) stays', '[14:37](x) stays'],
    ['[14:60] stays', '[14:60] stays'],
    ['[1:60:00] and [4:37] stay', '[1:60:00] and [4:37] stay'],
  ])('%s', (reply, out) => expect(linkTimeMarks(reply, 9)).toBe(out));

  it('counts and previews the linked text', () => {
    const r = processSummaryReply('  ### Topic\n\n- **Point** at [00:05]\n\n\n\n> quote  ', 9);
    expect(r.summaryText).toBe(`### Topic\n\n- **Point** at [00:05]${seek(5)}\n\n\n\n> quote`);
    expect(r.charCount).toBe(r.summaryText.length);
    expect(r.preview).toBe('Topic Point at 00:05 quote');
    expect(r.status).toBe('succeeded');
    expect(processSummaryReply('  \n ', 9)).toMatchObject({ status: 'empty', charCount: 0, preview: '' });
  });

  it('cuts the preview at 160 characters and adds "..."', () => {
    const long = 'word '.repeat(100);
    expect(summaryPreview(long)).toBe(long.slice(0, 160) + '...');
    expect(summaryPreview('a'.repeat(160))).toBe('a'.repeat(160));
  });

  it.each([
    ['# "Weekly sync".', 'Weekly sync'],
    ['\n\n  ## 「季度规划」。\nsecond line', '季度规划'],
    ['`Plan`!?', 'Plan'],
    ['x'.repeat(120), 'x'.repeat(100)],
    ['# ""', ''],
  ])('title from %j', (reply, title) => expect(cleanTitle(reply)).toBe(title));
});
