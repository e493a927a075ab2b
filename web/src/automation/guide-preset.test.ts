// The guide's sample recording over a real SQLite file and data folder.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import { readGuidePresetState, writeSummarySettings, writeTranscriptionSettings } from '../settings';
import { guideAsset, summaryWorldSuite, until } from './testing/summary-world';

const s = summaryWorldSuite({ nodeFiles: true });

describe('the sample file', () => {
  it('is created once in an empty library, with the audio byte for byte, and not again after its deletion', async () => {
    const [a, b] = await Promise.all([s.w.guide.ensurePresetFile(), s.w.guide.ensurePresetFile()]);
    expect(a).toEqual(b);
    if (a.status !== 'created') throw new Error('not created');
    const file = (await s.w.files.loadFileMeta(a.fileId))!;
    expect(file).toMatchObject({ title: 'How to use Tavro', isGuidePreset: true, duration: 89.8, titleModifiedByUser: false });
    const path = decodeURIComponent(file.url);
    expect(path).toMatch(/\/audio\/[0-9a-f-]{36}\.mp3$/);
    const stored = readFileSync(join(s.w.data.root, 'audio', path.split('/').at(-1)!));
    expect(stored.equals(readFileSync(guideAsset('guide-preset-audio.mp3')))).toBe(true);
    expect(readGuidePresetState()).toMatchObject({ hasGeneratedPresetFile: true, presetFileId: a.fileId });
    expect((await s.w.files.hydrateForDevice()).items).toHaveLength(1);
    await s.w.files.removeFile({ id: a.fileId });
    expect(await s.w.guide.ensurePresetFile()).toEqual({ status: 'skipped', reason: 'alreadyGenerated' });
    expect((await s.w.files.hydrateForDevice()).items).toHaveLength(0);
  });

  it('is not added to a library that has recordings', async () => {
    await s.w.files.createRecordedFile({ title: 'Mine', url: 'audio/m.wav', duration: 2 });
    expect(await s.w.guide.ensurePresetFile()).toEqual({ status: 'skipped', reason: 'fileListNotEmpty' });
    expect(readGuidePresetState().hasGeneratedPresetFile).toBe(false);
  });

  it('applies its transcript and summary in the guide\u2019s order, with no automation following', async () => {
    writeSummarySettings({ autoSummaryEnabled: true, aiTitleEnabled: true });
    writeTranscriptionSettings({ transcriptionCompleteNotificationEnabled: true });
    const created = await s.w.guide.ensurePresetFile();
    if (created.status !== 'created') throw new Error('not created');
    const id = created.fileId;
    const other = await s.w.files.createRecordedFile({ title: 'Other', url: 'audio/o.wav', duration: 2 });
    await expect(s.w.guide.startPresetTranscript({ fileId: other })).rejects.toThrow('Guide preset file not found: ' + other);
    await expect(s.w.guide.startPresetSummary({ fileId: id })).rejects.toThrow('Guide preset transcript is not completed');

    expect(s.w.guide.markHomeGuideClicked(other).homeGuideClicked).toBe(false);
    expect(s.w.guide.markHomeGuideClicked(id).homeGuideClicked).toBe(true);
    expect(s.w.guide.markSummaryTabClicked(id).summaryTabClicked).toBe(false);
    expect(await s.w.guide.startPresetTranscript({ fileId: id })).toMatchObject({ presetTranscriptCompleted: true, summaryTabClicked: false });
    const transcript = (await s.w.transcription.hydrateFile(id))!;
    expect(transcript.language).toBe('en');
    expect(transcript.segments).toHaveLength(20);
    expect(new Set(transcript.segments.map((s) => s.speaker))).toEqual(new Set([0, 1]));
    expect([transcript.segments[0]!.start, transcript.segments.at(-1)!.end]).toEqual([0.08, 89.33]);

    await expect(s.w.guide.startPresetSummary({ fileId: id })).rejects.toThrow('Guide preset summary tab is not clicked');
    expect(s.w.guide.markSummaryTabClicked(id).summaryTabClicked).toBe(true);
    expect(await s.w.guide.startPresetSummary({ fileId: id })).toMatchObject({ presetSummaryCompleted: true, summaryTabClicked: true });
    const summary = (await s.w.summary.loadSummaryDetail(id))!;
    expect(summary).toMatchObject({ mode: 'cloud', promptSource: 'explicit', promptTitle: 'Meeting Minutes', transcriptResultVersion: 0, resultVersion: 1 });
    expect(summary.summaryText).toMatch(/^### Meeting Topic[\s\S]*### Executive Summary[\s\S]*### Key Action Item[\s\S]*### Core Product Highlights/);
    expect(summary.taskId).toMatch(new RegExp(`^guide-sum-${id}-\\d+-`));

    const succeeded = s.w.events.filter((e) => e.eventType === 'domain:transcription-succeeded' || e.eventType === 'domain:summary-succeeded');
    expect(succeeded.map((e) => (e.payload as { source?: string }).source)).toEqual(['guidePreset', 'guidePreset']);
    await until(() => vi.mocked(console.info).mock.calls.filter((c) => String(c[0]).includes('reason=guidePreset')).length === 2);
    expect(s.w.notifications).toEqual([]);
    expect(s.fake.aiRequests).toEqual([]);
    expect(await s.w.tasks.latestOfFile(id)).toBeUndefined();
  });
});
