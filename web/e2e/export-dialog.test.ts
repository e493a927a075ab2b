import { expect, test, type Page } from '@playwright/test';

// The dialog's test page is compiled by Vite's server at its first request,
// which takes most of the default half minute on a busy machine.
test.describe.configure({ mode: 'parallel', timeout: 60_000 });

const pageURL = (query = '') => `http://127.0.0.1:${process.env.TAVRO_PW_PAGES_PORT}/export-dialog.html${query}`;
const harness = (page: Page) => page.evaluate(() => (window as any).__export);
const dialog = (page: Page) => page.getByTestId('export-dialog');
const exportButton = (page: Page) => page.getByRole('button', { name: 'Export File' });

test('a transcript export: continuous text turns the switches off and keeps them off; completed closes', async ({ page }) => {
  await page.goto(pageURL());
  await expect(dialog(page)).toBeVisible();
  await expect(page.locator('.ant-modal')).toHaveCSS('width', '470px');
  const speaker = page.getByRole('switch', { name: 'Speaker' });
  const timeline = page.getByRole('switch', { name: 'Show Timeline' });
  await expect(speaker).toBeChecked();
  await expect(timeline).toBeChecked();
  await page.getByRole('switch', { name: 'Continuous Text' }).click();
  await expect(speaker).not.toBeChecked();
  await expect(timeline).not.toBeChecked();
  await expect(speaker).toBeDisabled();
  await page.getByLabel('Plain Text').check();
  await exportButton(page).click();
  await expect(dialog(page)).toBeHidden();
  const h = await harness(page);
  expect(h.calls).toEqual([
    { fileId: 7, language: 'en', options: { exportType: 'transcript', format: 'txt', showSpeaker: false, showTimeline: false, mergeSegments: true } },
  ]);
  expect(h.closed).toBe(1);
  // Every opening starts afresh.
  await page.getByTestId('reopen').click();
  await expect(page.getByRole('switch', { name: 'Speaker' })).toBeChecked();
  await expect(page.getByRole('switch', { name: 'Continuous Text' })).not.toBeChecked();
});

test('the summary tab opens on AI Summary with the proposed name; cancelled stays open, a failure says so', async ({ page }) => {
  await page.goto(pageURL('?kind=summary'));
  await expect(page.getByTestId('export-file-name')).toHaveText('Weekly sync_Summary_Tavro.docx');
  await expect(page.getByTestId('export-preview')).toContainText('Word');
  await page.getByLabel('Markdown').check();
  await expect(page.getByTestId('export-preview')).toContainText('MD');
  await expect(page.getByTestId('export-file-name')).toHaveText('Weekly sync_Summary_Tavro.md');
  await page.evaluate(() => ((window as any).__export.next = 'cancelled'));
  await exportButton(page).click();
  await expect.poll(async () => (await harness(page)).calls.length).toBe(1);
  await expect(dialog(page)).toBeVisible();
  await page.evaluate(() => ((window as any).__export.next = 'fail'));
  await exportButton(page).click();
  await expect(page.getByText('Export failed. Please try again.')).toBeVisible();
  await expect(dialog(page)).toBeVisible();
});

test('audio shows its name, size and duration; an unavailable kind cannot be exported', async ({ page }) => {
  await page.goto(pageURL('?unavailable=summary'));
  await page.getByText('Audio', { exact: true }).click();
  await expect(page.getByTestId('export-file-name')).toHaveText('Weekly sync_Tavro.m4a');
  await expect(page.getByTestId('export-audio-info')).toHaveText('1.5 KB · 01:02:05');
  await page.getByText('AI Summary', { exact: true }).click();
  await expect(exportButton(page)).toBeDisabled();
});
