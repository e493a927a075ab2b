import { expect, test, type Page } from '@playwright/test';
import { fakeCalls, installFakeNative } from './fake-native';
import { chooseMenuItem } from './popups';

const file = (id: number, title: string) => ({
  id, title, titleModifiedByUser: 0, originType: 0, favorite: 0, size: 10, url: `audio/${id}.wav`, duration: 60,
  isGuidePreset: 0, createTime: 1000 + id, updateTime: 1000 + id,
});
const rows = [file(1, 'Sitzung über äpfel'), file(2, 'Weekly sync'), file(3, 'xabcx notes')];

const titleQueries = async (page: Page) =>
  (await fakeCalls(page)).filter((c) => c.command === 'plugin:sql|select' && String(c.args.query).startsWith('SELECT id, title FROM files'));

test('three keystrokes within 300 ms run one search, for the last text', async ({ page }) => {
  await installFakeNative(page, { selectRows: { 'FROM files': rows } });
  await page.clock.install();
  await page.goto('/#/home/search');
  const box = page.getByTestId('search-box');
  await expect(box).toBeVisible();
  await box.focus();
  // From here on, time moves only when the test moves it.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  for (const key of ['a', 'b', 'c']) {
    await page.keyboard.type(key);
    await page.clock.runFor(100);
  }
  await page.clock.runFor(199);
  expect(await titleQueries(page)).toEqual([]);
  await page.clock.runFor(1);
  await expect.poll(async () => (await titleQueries(page)).map((c) => c.args.values)).toEqual([['%abc%']]);
  const card = page.getByTestId('search-card');
  await expect(card).toHaveCount(1);
  await expect(card.locator('mark')).toHaveText('abc');
  expect(new URL(page.url()).hash).toBe('#/home/search?q=abc');
});

test('"Ä" finds a title holding "ä", marked on the original letter, and "q" follows the box', async ({ page }) => {
  await installFakeNative(page, { selectRows: { 'FROM files': rows } });
  await page.goto('/#/home/search?q=%C3%84');
  const card = page.getByTestId('search-card');
  await expect(card).toHaveCount(1);
  await expect(card.locator('mark')).toHaveText('ä');
  await expect(card).toContainText('Not transcribed');
  // GLOB, by letter classes: LIKE folds ASCII letters only.
  expect((await titleQueries(page)).map((c) => [c.args.query, c.args.values])).toEqual([
    ['SELECT id, title FROM files WHERE title GLOB $1', ['*[Ää]*']],
  ]);
  await page.getByTestId('search-box').fill('nothing here');
  await expect(page.getByText('No results found')).toBeVisible();
  await expect(page.getByText('Please try other keywords or check the spelling')).toBeVisible();
  await page.getByTestId('search-box').fill('');
  await expect.poll(() => new URL(page.url()).hash).toBe('#/home/search');
  await expect(page.getByText('No results found')).toHaveCount(0);
});

test('a keyword only the transcript holds finds its file through the transcription port', async ({ page }) => {
  const transcript = [{ id: 's1', start: 0, end: 2, text: 'Budget review for Q3', speaker: 0, speakerName: 'Speaker 1' }];
  const result = {
    fileId: 2, taskId: 't', mode: 'local', language: 'en', model: 'ggml-small', preview: 'Budget review for Q3', charCount: 20, segmentCount: 1,
    resultVersion: 1, generatedAt: 1, updatedAt: 1, segmentsJson: JSON.stringify(transcript), speakerAliasesJson: '{}',
  };
  await installFakeNative(page, { selectRows: { 'FROM files': rows, 'FROM transcription_results': [result] } });
  await page.goto('/#/home/search?q=budget');
  const card = page.getByTestId('search-card');
  await expect(card).toHaveCount(1);
  await expect(card.locator('.search-card-title')).toHaveText('Weekly sync');
  await expect(card.locator('[data-source=transcript] mark')).toHaveText('Budget');
  const textQueries = (await fakeCalls(page)).filter((c) => c.command === 'plugin:sql|select' && String(c.args.query).includes('LIKE $1 OR segmentsJson'));
  expect(textQueries.map((c) => c.args.values)).toEqual([['%budget%']]);
});

test('opening a card goes to the file\u2019s detail with the keyword', async ({ page }) => {
  await installFakeNative(page, { selectRows: { 'FROM files': rows } });
  // The detail page takes the hand-off and clears it from the history entry
  // at once: keep what each navigation handed over.
  await page.addInitScript(() => {
    const handed: unknown[] = [];
    Object.assign(window, { __handOffs: handed });
    const push = history.pushState.bind(history);
    history.pushState = (state, unused, url) => {
      handed.push(state?.usr ?? null);
      push(state, unused, url);
    };
  });
  const handOffs = () => page.evaluate(() => (window as unknown as { __handOffs: unknown[] }).__handOffs);
  await page.goto('/#/home/search?q=weekly');
  await page.getByTestId('search-card').locator('.search-card-title').click();
  await expect.poll(() => new URL(page.url()).hash).toBe('#/home/detail/2');
  const byTitle = { source: 'global-search', query: 'weekly', targetTab: 'transcript' };
  expect(await handOffs()).toEqual([byTitle]);
  await page.goBack();
  await page.getByTestId('search-card').locator('[data-source=transcript]').click();
  await expect.poll(handOffs).toEqual([byTitle, { ...byTitle, targetGroup: 'transcript' }]);
  await expect.poll(() => new URL(page.url()).hash).toBe('#/home/detail/2');
});

test('a card\u2019s "more" menu opens the export dialog for its file', async ({ page }) => {
  await installFakeNative(page, { selectRows: { 'FROM files': rows } });
  await page.goto('/#/home/search?q=weekly');
  await page.getByTestId('search-card-more').click();
  await chooseMenuItem(page, 'Export');
  await expect(page.getByTestId('export-dialog')).toBeVisible();
  await expect(page.getByRole('switch', { name: 'Speaker' })).toBeChecked();
  // Still on the search route: the menu does not open the card.
  expect(new URL(page.url()).hash).toBe('#/home/search?q=weekly');
});
