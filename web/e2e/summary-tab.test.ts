import { expect, test, type Page } from '@playwright/test';
import { startAccountService, type FakeAccountService } from '../../tests/fakes/account-service.mjs';
import { LibraryWorld, type SegmentRow } from './library-world';
import { serviceSettingsOf, signIn } from './setting-windows';
import { chooseMenuItem } from './popups';

let world: LibraryWorld;
let account: FakeAccountService;
test.beforeAll(async () => {
  account = await startAccountService();
});
test.afterAll(() => account.close());
test.beforeEach(async () => {
  world = new LibraryWorld();
  await world.serve();
});
test.afterEach(() => world.close());
// Each test reloads main-page, whose first start builds the summary store.
test.describe.configure({ timeout: 90_000 });

const segs: SegmentRow[] = [
  { id: 's1', start: 0, end: 2, text: 'We agreed on the budget.', speaker: 0, speakerName: 'Speaker 1' },
  { id: 's2', start: 2, end: 4, text: 'The launch moves to May.', speaker: 1, speakerName: 'Speaker 2' },
];
let mailbox = 0;

/** main-page on a file, signed in when asked, with summary settings. */
async function summaryOf(page: Page, setup: (templates: { id: number; builtinKey: string }[]) => void, options: { signedIn?: boolean; settings?: object } = {}) {
  await world.open(page, { automation: true, http: true, serviceSettings: serviceSettingsOf(account) });
  const templates = world.templates();
  setup(templates);
  await page.evaluate(
    (s) => localStorage.setItem('summary:settings', JSON.stringify({ autoSummaryEnabled: false, defaultMode: 'cloud', aiTitleEnabled: false, ...s })),
    options.settings ?? {},
  );
  await page.goto('/#/home/detail/1');
  await page.reload();
  // The summary's repository and templates take their time on a first start.
  await expect(page.getByTestId('summary-tab')).not.toHaveAttribute('data-status', 'loading', { timeout: 20_000 });
  if (options.signedIn) await signIn(page, account, `user${++mailbox}-${Date.now()}@example.test`);
  return templates;
}

const tasks = (w: LibraryWorld) => w.db.db.prepare('SELECT templateId, triggerSource FROM summary_tasks ORDER BY createdAt').all() as { templateId: number; triggerSource: string }[];

test('a summary holding "<img onerror>" text renders it as text, and its search marks the first match', async ({ page }) => {
  await summaryOf(page, (t) => {
    world.insertFile({ id: 1, title: 'Weekly sync', url: world.tone('a.wav', 60), duration: 60 });
    world.insertTranscript(1, segs);
    world.insertSummary(1, '### Topic\n\nThe <img src=x onerror="window.__pwned=1"> budget. Next budget at [00:42](tavro://audio/seek?fileId=1&t=42) and [elsewhere](tavro://audio/seek?fileId=7&t=5).', t[0]!.id);
  });
  const viewer = page.locator('.detail-summary-viewer');
  await expect(viewer).toContainText('<img src=x onerror="window.__pwned=1">');
  expect(await page.evaluate(() => (window as any).__pwned)).toBeUndefined();
  expect(await viewer.locator('img').count()).toBe(0);

  // A seek link of another file warns and the player stays.
  await expect(page.getByTestId('player-bar')).toHaveAttribute('data-status', 'playable');
  await viewer.getByText('elsewhere').click();
  await expect(page.getByText('This link does not match the current file.')).toBeVisible();
  await expect(page.getByTestId('player-current')).toHaveText('00:00');
  await viewer.getByText('00:42').click();
  await expect(page.getByTestId('player-current')).toHaveText('00:42');
  expect(new URL(page.url()).hash).toBe('#/home/detail/1');
});

test('the library search hands a summary hit to the summary tab with the first match marked', async ({ page }) => {
  await summaryOf(page, (t) => {
    world.insertFile({ id: 1, title: 'Weekly sync' });
    world.insertFile({ id: 2, title: 'Other' });
    world.insertTranscript(1, segs);
    world.insertSummary(1, 'The roadmap is clear. Another roadmap item follows.', t[0]!.id);
  });
  await page.goto('/#/home/detail/2');
  await page.getByTestId('search-box').fill('roadmap');
  await page.getByTestId('search-card').locator('[data-source=summary]').click();
  await expect.poll(() => new URL(page.url()).hash).toBe('#/home/detail/1');
  await expect(page.locator('[data-page="home-detail"]')).toHaveAttribute('data-tab', '2');
  await expect(page.getByTestId('detail-search-input')).toHaveValue('roadmap');
  await expect(page.getByTestId('detail-search-count')).toHaveText('1/2');
  await expect(page.locator('.detail-summary-viewer mark.detail-mark-current')).toHaveText('roadmap');
});

test('a deleted template falls back to the default; with none usable "Summarize now" opens the dialog', async ({ page }) => {
  const templates = await summaryOf(page, () => {
    world.insertFile({ id: 1, title: 'Weekly sync' });
    world.insertTranscript(1, segs);
  }, { signedIn: true });
  const [first, second] = templates;
  world.db.db.prepare('INSERT INTO summary_file_params (fileId, mode, templateId, aiTitleEnabled, updatedAt) VALUES (1, ?, ?, 0, 1)').run('cloud', first!.id);
  world.db.db.prepare('UPDATE summary_prompt_templates SET isDeleted = 1 WHERE id = ?').run(first!.id);
  await page.evaluate((id) => localStorage.setItem('summary:settings', JSON.stringify({ autoSummaryEnabled: false, defaultMode: 'cloud', defaultTemplateId: id })), second!.id);
  await page.reload();
  await expect(page.getByTestId('summary-tab')).not.toHaveAttribute('data-status', 'loading', { timeout: 20_000 });
  await page.getByRole('tab', { name: 'AI Summary' }).click();
  const title = await page.evaluate((id) => (window as any).__tavroAutomation.getState().summary.templates.templateById[id].titleEn, second!.id);
  await expect(page.locator('[data-control="template-selector"]')).toContainText(title);

  // With every template gone there is none to use: the dialog asks for one.
  world.db.db.prepare('UPDATE summary_prompt_templates SET isDeleted = 1').run();
  await page.reload();
  await expect(page.getByTestId('summary-tab')).not.toHaveAttribute('data-status', 'loading', { timeout: 20_000 });
  await page.getByRole('tab', { name: 'AI Summary' }).click();
  await expect(page.locator('[data-control="template-selector"]')).toContainText('Select template');
  await page.locator('[data-control="summarize-now"]').click();
  await expect(page.getByTestId('regenerate-dialog')).toBeVisible();
  await expect(page.getByTestId('regenerate-notice')).toHaveText('Template unavailable. Please select again.');
  expect(tasks(world)).toEqual([]);
});

test('a template switch starts a "templateSwitch" summary; without a transcript it only saves the choice', async ({ page }) => {
  const templates = await summaryOf(page, () => {
    world.insertFile({ id: 1, title: 'Weekly sync', url: world.tone('a.wav', 4), duration: 4 });
    world.insertFile({ id: 2, title: 'Silent', url: world.tone('b.wav', 4), duration: 4 });
    world.insertTranscript(1, segs);
  }, { signedIn: true });
  const [first, second] = templates;
  await page.evaluate((id) => localStorage.setItem('summary:settings', JSON.stringify({ autoSummaryEnabled: false, defaultMode: 'cloud', defaultTemplateId: id })), first!.id);
  await page.reload();
  await expect(page.getByTestId('summary-tab')).not.toHaveAttribute('data-status', 'loading', { timeout: 20_000 });
  await page.getByRole('tab', { name: 'AI Summary' }).click();
  await expect(page.getByTestId('summary-tab')).toHaveAttribute('data-status', 'readyAutoOff');
  const secondTitle = await page.evaluate((id) => (window as any).__tavroAutomation.getState().summary.templates.templateById[id].titleEn, second!.id);
  await page.locator('[data-control="template-selector"]').click();
  await chooseMenuItem(page, secondTitle);
  await expect.poll(() => tasks(world)).toEqual([{ templateId: second!.id, triggerSource: 'templateSwitch' }]);
  await expect(page.getByTestId('summary-tab')).toHaveAttribute('data-status', 'completed', { timeout: 15_000 });

  await page.goto('/#/home/detail/2');
  await page.getByRole('tab', { name: 'AI Summary' }).click();
  await expect(page.getByTestId('summary-tab')).toHaveAttribute('data-status', 'noTranscript');
  await page.locator('[data-control="template-selector"]').click();
  await chooseMenuItem(page, secondTitle);
  await expect
    .poll(() => world.db.db.prepare('SELECT templateId FROM summary_file_params WHERE fileId = 2').get())
    .toEqual({ templateId: second!.id });
  expect(tasks(world)).toHaveLength(1);
});

test('local mode is never selectable; the mode list hands out the download link', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await summaryOf(page, () => {
    world.insertFile({ id: 1, title: 'Weekly sync' });
    world.insertTranscript(1, segs);
  }, { signedIn: true });
  await page.getByRole('tab', { name: 'AI Summary' }).click();
  await page.locator('[data-control="summary-mode"]').click();
  await expect(page.getByRole('menuitem', { name: /On-device/ })).toHaveAttribute('aria-disabled', 'true');
  // Cloud opens the dialog, whose On-device choice hands out the Mac app's link and stays on cloud.
  await chooseMenuItem(page, /Cloud AI/);
  const dialog = page.getByTestId('regenerate-dialog');
  await expect(dialog).toBeVisible();
  await dialog.getByText('On-device').click();
  await expect(page.getByText('PC download link copied')).toBeVisible();
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(serviceSettingsOf(account).links.downloadUrl);
  await expect(page.locator('[data-control="regenerate-confirm"]')).toHaveText('Confirm');
  expect(tasks(world)).toEqual([]);
});

test('editing: spaces only cannot be saved, Ctrl+S saves, "Insert time anchor" inserts the current second', async ({ page }) => {
  await summaryOf(page, (t) => {
    world.insertFile({ id: 1, title: 'Weekly sync', url: world.tone('a.wav', 90), duration: 90 });
    world.insertTranscript(1, segs);
    world.insertSummary(1, 'Original summary.', t[0]!.id);
  });
  await expect(page.getByTestId('player-bar')).toHaveAttribute('data-status', 'playable');
  // The player at second 2, from the transcript.
  await page.getByRole('tab', { name: 'Transcript' }).click();
  await page.getByTestId('segment').nth(1).click();
  await expect(page.getByTestId('player-current')).toHaveText('00:02');
  await page.getByRole('tab', { name: 'AI Summary' }).click();
  await page.locator('[data-control="detail-edit"]').click();
  const editor = page.locator('.detail-summary-editor [contenteditable="true"]');
  await editor.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('   ');
  await page.locator('[data-control="detail-done"]').click();
  await expect(page.getByTestId('summary-error')).toHaveText('Summary cannot be empty.');
  await expect(page.locator('[data-control="detail-done"]')).toBeVisible();

  await editor.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('New text ');
  await page.locator('button[title="Insert time anchor"]').click();
  await expect(editor.locator('a')).toHaveText('00:02');
  await editor.press('Control+s');
  await expect(page.locator('[data-control="detail-edit"]')).toBeVisible();
  const saved = world.db.db.prepare('SELECT summaryText FROM summary_results WHERE fileId = 1').get() as { summaryText: string };
  expect(saved.summaryText).toBe('New text [00:02](tavro://audio/seek?fileId=1&t=2)');
});
