import { expect, test } from '@playwright/test';
import { installFakeNative } from './fake-native';

test('hands the stored reporting choice to the native side and shows it is ready', async ({ page }) => {
  await installFakeNative(page, { set_sentry_enabled: null });
  await page.addInitScript(() => localStorage.setItem('tavro.sentry.enabled.v1', 'true'));
  await page.goto('/');
  await expect(page.getByTestId('native-state')).toHaveText('Native side: ready');
  const calls = await page.evaluate(() => (window as any).__fakeCalls);
  expect(calls).toEqual([{ command: 'set_sentry_enabled', args: { enabled: true } }]);
});

test('shows a native error text and then the events that arrive, newest first', async ({ page }) => {
  await installFakeNative(page);
  await page.goto('/');
  await expect(page.getByTestId('native-error')).toHaveText('Command set_sentry_enabled not found');
  await page.evaluate(() => {
    (window as any).__fakeEmit('recording-status-changed', { isRecording: true, isPaused: false });
    (window as any).__fakeEmit('tavro://deep-link', { url: 'tavro://x' });
    (window as any).__fakeEmit('not-a-native-event', { ignored: true });
  });
  const items = page.getByTestId('events').locator('li');
  await expect(items).toHaveCount(2);
  await expect(items.nth(0)).toHaveText('tavro://deep-link {"url":"tavro://x"}');
  await expect(items.nth(1)).toHaveText('recording-status-changed {"isRecording":true,"isPaused":false}');
});

test('without a native side the page says so instead of failing', async ({ page }) => {
  await page.goto('/');
  await expect(page.getByTestId('native-state')).toHaveText('Native side: unavailable');
});
