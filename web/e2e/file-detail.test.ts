import { expect, test, type Page } from '@playwright/test';
import { mkdirSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { fakeCalls } from './fake-native';
import { LibraryWorld, type SegmentRow } from './library-world';
import { screenPath } from './screens';

let world: LibraryWorld;
test.beforeEach(async () => {
  world = new LibraryWorld();
  await world.serve();
});
test.afterEach(() => world.close());

const segs: SegmentRow[] = [
  { id: 's1', start: 0, end: 2, text: 'Good morning everyone, let us review the budget.', speaker: 0, speakerName: 'Speaker 1' },
  { id: 's2', start: 2, end: 4, text: 'The budget for the next quarter is ready.', speaker: 1, speakerName: 'speaker 2' },
  { id: 's3', start: 4, end: 6, text: 'Great, then we can close the meeting.', speaker: 0, speakerName: 'Speaker 1' },
];

async function detailOf(page: Page, setup: () => void, hash: string, language?: string) {
  await world.open(page, { automation: true });
  setup();
  if (language) await page.evaluate((l) => localStorage.setItem('tavro.interfaceLanguage.setting.v1', JSON.stringify(l)), language);
  await page.goto('/#' + hash);
  await page.reload();
}

const player = (page: Page) => page.getByTestId('player-bar');

test('screenshots of a transcript in English and Chinese', async ({ page }) => {
  await page.setViewportSize({ width: 1200, height: 760 });
  // The transcript's words, spoken by espeak-ng.
  const url = () => world.speech('weekly.wav', segs.map((s) => s.text).join(' '));
  await detailOf(page, () => {
    world.insertFile({ id: 1, title: 'Weekly sync', url: url(), duration: 6 });
    world.insertTranscript(1, segs, { '1': 'Alice' });
  }, '/home/detail/1');
  for (const lang of ['en', 'zh']) {
    await page.evaluate((l) => localStorage.setItem('tavro.interfaceLanguage.setting.v1', JSON.stringify(l)), lang);
    await page.reload();
    await expect(page.getByTestId('segment')).toHaveCount(3);
    await expect(player(page)).toHaveAttribute('data-status', 'playable');
    await page.screenshot({ path: screenPath(`detail-${lang}.png`) });
  }
});

test('an unknown id shows "Select a Recording" once the library is hydrated, and nothing before', async ({ page }) => {
  let release = () => {};
  await detailOf(page, () => {
    world.insertFile({ id: 1, title: 'Weekly sync' });
    // The library's list waits until the test lets it through.
    release = world.holdSelects((q) => /^SELECT .* FROM files$/s.test(q));
  }, '/home/detail/99');
  await expect(page.locator('[data-page="home-detail"]')).toBeAttached();
  await page.waitForTimeout(500);
  await expect(page.getByText('Select a Recording')).toHaveCount(0);
  await expect(page.getByTestId('file-card')).toHaveCount(0);
  await expect(page.getByTestId('library-empty')).toHaveCount(0);
  release();
  await expect(page.getByText('Select a Recording')).toBeVisible();
  await expect(page.getByTestId('file-card')).toHaveCount(1);
  await expect(page.getByTestId('player-bar')).toHaveCount(0);
});

test('the speaker alias wins, a stored "speaker 2" on index 1 reads as the default label, and segments show with the timeline', async ({ page }) => {
  await detailOf(page, () => {
    world.insertFile({ id: 1, title: 'Weekly sync' });
    world.insertTranscript(1, segs, { '0': 'Bob' });
  }, '/home/detail/1');
  const labels = page.getByTestId('speaker-label');
  await expect(labels).toHaveText(['Bob', 'Speaker 2', 'Bob']);
  await page.locator('[data-control="recording-settings"]').click();
  await page.getByRole('switch', { name: 'Show Timeline' }).click();
  await page.keyboard.press('Escape');
  await expect(labels).toHaveCount(0);
});

test('a speaker name of 50 code points passes and 51 is refused; an emoji counts once', async ({ page }) => {
  await detailOf(page, () => {
    world.insertFile({ id: 1, title: 'Weekly sync' });
    world.insertTranscript(1, segs);
  }, '/home/detail/1');
  await page.getByTestId('speaker-label').first().click();
  const field = page.getByTestId('speaker-name');
  await expect(field).toHaveValue('Speaker 1');
  await field.fill('😀'.repeat(51));
  await page.locator('[data-control="speaker-confirm"]').click();
  await expect(page.getByTestId('speaker-error')).toHaveText('Speaker name must be 50 characters or fewer.');
  await field.fill('   ');
  await page.locator('[data-control="speaker-confirm"]').click();
  await expect(page.getByTestId('speaker-error')).toHaveText('Enter a speaker name.');
  await field.fill('😀'.repeat(50));
  await page.locator('[data-control="speaker-confirm"]').click();
  await expect(page.getByTestId('speaker-panel')).toHaveCount(0);
  await expect(page.getByTestId('speaker-label').first()).toHaveText('😀'.repeat(50));
  const row = world.db.db.prepare('SELECT speakerAliasesJson FROM transcription_results WHERE fileId = 1').get() as { speakerAliasesJson: string };
  expect(JSON.parse(row.speakerAliasesJson)).toEqual({ '0': '😀'.repeat(50) });
});

test('"Done" saves only the changed segments, then the summary; no change sends nothing; a click while editing does not seek', async ({ page }) => {
  await detailOf(page, () => {
    world.insertFile({ id: 1, title: 'Weekly sync', url: world.tone('a.wav', 6), duration: 6 });
    world.insertTranscript(1, segs);
    world.insertSummary(1, 'Original summary.', world.templates()[0]!.id);
  }, '/home/detail/1');
  await expect(player(page)).toHaveAttribute('data-status', 'playable');
  // The writes of the transcript and of the summary, in their order.
  const writes = async () =>
    (await fakeCalls(page))
      .filter((c) => c.command === 'plugin:sql|execute')
      .map((c) => String(c.args.query))
      .filter((q) => q.startsWith('INSERT INTO transcription_results') || /^(INSERT INTO|UPDATE) summary_results/.test(q))
      .map((q) => (q.includes('transcription_results') ? 'transcript' : 'summary'));
  await page.getByRole('tab', { name: 'Transcript' }).click();
  await page.locator('[data-control="detail-edit"]').click();
  await page.getByTestId('segment').nth(2).click();
  await expect(page.getByTestId('player-current')).toHaveText('00:00');
  await page.locator('[data-control="detail-done"]').click();
  await expect(page.locator('[data-control="detail-edit"]')).toBeVisible();
  expect(await writes()).toEqual([]);

  await page.locator('[data-control="detail-edit"]').click();
  await page.getByTestId('segment').nth(1).locator('textarea').fill('The budget is final.');
  await page.getByRole('tab', { name: 'AI Summary' }).click();
  const editor = page.locator('.detail-summary-editor [contenteditable="true"]');
  await editor.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('Budget agreed.');
  await page.locator('[data-control="detail-done"]').click();
  await expect(page.locator('[data-control="detail-edit"]')).toBeVisible();
  expect(await writes()).toEqual(['transcript', 'summary']);
  const summary = world.db.db.prepare('SELECT summaryText FROM summary_results WHERE fileId = 1').get() as { summaryText: string };
  expect(summary.summaryText).toBe('Budget agreed.');
  await expect(page.locator('.detail-summary-viewer')).toContainText('Budget agreed.');
  await page.getByRole('tab', { name: 'Transcript' }).click();
  await expect(page.getByTestId('segment').nth(1)).toContainText('The budget is final.');
  await expect(page.getByTestId('segment').nth(0)).toContainText('Good morning everyone');
  const stored = world.db.db.prepare('SELECT segmentsJson FROM transcription_results WHERE fileId = 1').get() as { segmentsJson: string };
  expect(JSON.parse(stored.segmentsJson).map((x: { text: string }) => x.text)).toEqual([segs[0]!.text, 'The budget is final.', segs[2]!.text]);
});

test('a failing save toasts "Action failed. Please try again." and stays in edit mode', async ({ page }) => {
  await detailOf(page, () => {
    world.insertFile({ id: 1, title: 'Weekly sync' });
    world.insertTranscript(1, segs);
  }, '/home/detail/1');
  await page.locator('[data-control="detail-edit"]').click();
  await page.getByTestId('segment').nth(0).locator('textarea').fill('Changed.');
  world.db.failWhen = (q) => (q.startsWith('INSERT INTO transcription_results') ? new Error('disk I/O error') : undefined);
  await page.locator('[data-control="detail-done"]').click();
  await expect(page.getByText('Action failed. Please try again.')).toBeVisible();
  await expect(page.getByText('Could not save paragraph. Please try again.')).toBeVisible();
  await expect(page.locator('[data-control="detail-done"]')).toBeVisible();
});

test('clicking a segment seeks there; the search finds and steps through matches', async ({ page }) => {
  await detailOf(page, () => {
    world.insertFile({ id: 1, title: 'Weekly sync', url: world.tone('a.wav', 6), duration: 6 });
    world.insertTranscript(1, segs);
  }, '/home/detail/1');
  await expect(player(page)).toHaveAttribute('data-status', 'playable');
  await page.getByTestId('segment').nth(1).click();
  await expect(page.getByTestId('player-current')).toHaveText('00:02');
  await expect(page.getByTestId('segment').nth(1)).toHaveClass(/detail-segment-active/);
  await page.locator('[data-control="detail-search"]').click();
  await page.getByTestId('detail-search-input').fill('BUDGET');
  await expect(page.getByTestId('detail-search-count')).toHaveText('1/2');
  await expect(page.locator('mark.detail-mark-current')).toHaveText('budget');
  await page.getByTestId('detail-search-input').press('Enter');
  await expect(page.getByTestId('detail-search-count')).toHaveText('2/2');
  await page.getByTestId('detail-search-input').press('Enter');
  await expect(page.getByTestId('detail-search-count')).toHaveText('1/2');
  await page.getByTestId('detail-search-input').press('Shift+Enter');
  await expect(page.getByTestId('detail-search-count')).toHaveText('2/2');
  // Edit mode clears and closes the search.
  await page.locator('[data-control="detail-edit"]').click();
  await expect(page.getByTestId('detail-search')).toHaveCount(0);
});

test('"localRuntimeResourceMissing" offers "About", not the model page', async ({ page }) => {
  await detailOf(page, () => {
    world.insertFile({ id: 1, title: 'Runtime gone' });
    world.insertTask(1, { id: 'tr-1', status: 'failed', errorCode: 'localRuntimeResourceMissing' });
  }, '/home/detail/1');
  await page.getByRole('tab', { name: 'Transcript' }).click();
  await expect(page.getByText('Bundled transcription resources are unavailable.')).toBeVisible();
  await page.getByRole('button', { name: 'About' }).click();
  await expect
    .poll(async () => (await fakeCalls(page)).filter((c) => c.command === 'open_window').map((c) => c.args.config.url))
    .toEqual(['index.html#/setting/about']);
  await expect(page.getByRole('button', { name: 'AI Models' })).toHaveCount(0);
});

test('"Stop transcription" shows for a running on-device task and stops it; a running cloud task has none', async ({ page }) => {
  const disk = world.disk();
  await world.open(page, {
    automation: true,
    disk,
    // Both runs wait at their first native step (the audio's conversion) until the test ends.
    held: ['transcode_audio'],
    replies: { get_transcription_model_file_state: { downloaded: true, absoluteWhisperModelPath: '/data/models/m.bin', completedAt: 5 } },
  });
  // Recordings of the data folder, as the program keeps them.
  mkdirSync(join(disk.dataDir, 'audio'));
  const stored = (name: string) => {
    world.tone(name, 3);
    renameSync(world.path(name), join(disk.dataDir, 'audio', name));
    return 'asset://localhost/' + encodeURIComponent(join(disk.dataDir, 'audio', name));
  };
  world.insertFile({ id: 1, title: 'On device', url: stored('local.wav'), duration: 3 });
  world.insertFile({ id: 2, title: 'In the cloud', url: stored('cloud.wav'), duration: 3 });
  await page.goto('/#/home/detail/1');
  await page.reload();
  await expect(page.getByTestId('file-card')).toHaveCount(2);
  const replies = await page.evaluate(() => {
    const port = (window as any).__tavroAutomation.ports.transcriptionCommandPort;
    const start = (fileId: number, mode: string) =>
      port.createFromRecording({ fileId, audioDurationMinutes: 0.05, params: { mode, languageMode: 'manual', language: 'en', model: mode === 'local' ? 'ggml-small' : '' } });
    return Promise.all([start(1, 'local'), start(2, 'cloud')]);
  });
  expect(replies, JSON.stringify(replies)).toMatchObject([{ ok: true }, { ok: true }]);
  const stop = page.locator('[data-control="transcript-stop"]');
  for (const [fileId, stoppable] of [[2, false], [1, true]] as const) {
    await page.locator(`[data-testid="file-card"][data-file-id="${fileId}"]`).click();
    await page.getByRole('tab', { name: 'Transcript' }).click();
    await expect(page.getByTestId('transcript-processing')).toBeVisible();
    if (stoppable) await expect(stop).toHaveText('Stop transcription');
    else await expect(stop).toHaveCount(0);
  }
  await stop.click();
  await expect(page.getByTestId('transcript-processing')).toHaveCount(0);
  const status = (fileId: number) => (world.db.db.prepare('SELECT status FROM transcription_tasks WHERE fileId = ?').get(fileId) as { status: string }).status;
  await expect.poll(() => status(1)).toBe('cancelled');
  expect(status(2)).toBe('queued');
});

test.describe('player', () => {
  test('a seek while preparing lands after load, clamped; past the end is the duration, negative is 0', async ({ page }) => {
    const url = () => world.tone('long.wav', 8);
    await detailOf(page, () => {
      world.insertFile({ id: 1, title: 'A', url: url(), duration: 8 });
      world.insertTranscript(1, [{ id: 'x', start: 50, end: 60, text: 'Far past the end.', speaker: 0, speakerName: 'Speaker 1' }]);
    }, '/home/detail/1');
    // The segment asks for second 50 before the source has loaded.
    await page.getByTestId('segment').first().click();
    await expect(player(page)).toHaveAttribute('data-status', 'playable');
    await expect(page.getByTestId('player-current')).toHaveText('00:08');
    await page.locator('[data-control="skip-back"]').click();
    await page.locator('[data-control="skip-back"]').click();
    await expect(page.getByTestId('player-current')).toHaveText('00:00');
    await page.locator('[data-control="skip-forward"]').click();
    await expect(page.getByTestId('player-current')).toHaveText('00:08');
  });

  test('playing advances the time; switching files stops the old sound and the rate returns to 1x', async ({ page }) => {
    await detailOf(page, () => {
      world.insertFile({ id: 1, title: 'A', url: world.tone('a.wav', 20), duration: 20 });
      // An MP3 made by ffmpeg.
      world.insertFile({ id: 2, title: 'B', url: world.mp3('b.mp3', 20), duration: 20 });
    }, '/home/detail/1');
    await expect(player(page)).toHaveAttribute('data-status', 'playable');
    await page.locator('[data-control="rate"]').click();
    await page.getByTestId('player-rates').getByText('2x').click();
    await expect(page.locator('[data-control="rate"]')).toHaveText('2x');
    await page.locator('[data-control="play"]').click();
    await expect(player(page)).toHaveAttribute('data-status', 'playing');
    await expect(page.getByTestId('player-current')).not.toHaveText('00:00', { timeout: 10_000 });
    await page.locator('[data-testid="file-card"][data-file-id="2"]').click();
    await expect(page.locator('[data-control="rate"]')).toHaveText('1x');
    await expect(player(page)).toHaveAttribute('data-status', 'playable');
    await expect(page.getByTestId('player-duration')).toHaveText('00:20');
    expect(await page.evaluate(() => Array.from(document.querySelectorAll('audio')).filter((a) => !a.paused).length)).toBe(0);
  });

  test('a deleted recording toasts once and leaves the controls disabled', async ({ page }) => {
    await detailOf(page, () => {
      world.insertFile({ id: 1, title: 'Gone', url: world.tone('gone.wav', 3), duration: 3 });
      world.missing.add('gone.wav');
    }, '/home/detail/1');
    await expect(page.getByText('Original recording was deleted and can’t be played.')).toHaveCount(1);
    await expect(player(page)).toHaveAttribute('data-status', 'unplayable');
    await expect(page.locator('[data-control="play"]')).toBeDisabled();
    await expect(page.locator('[data-control="skip-back"]')).toBeDisabled();
    await expect(page.getByTestId('player-slider').locator('.ant-slider-disabled').or(page.locator('.ant-slider-disabled'))).toHaveCount(1);
  });
});
