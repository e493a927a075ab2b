import { expect, test } from '@playwright/test';
import { fakeCalls, fakeLogLines, installFakeNative } from './fake-native';

const commandsNamed = async (page: import('@playwright/test').Page, name: string) =>
  (await fakeCalls(page)).filter((c) => c.command === name);

test('main-page prepares its database, then "#/" becomes the home page with the detail route', async ({ page }) => {
  await installFakeNative(page);
  await page.goto('/#/');
  await expect(page.locator('[data-page="home-detail"]')).toBeAttached();
  expect(new URL(page.url()).hash).toBe('#/home/detail');
  await expect(page.getByTestId('loading-view')).toHaveCount(0);
  const repoLines = (await fakeLogLines(page)).filter((l) => l.startsWith('[repo-startup]'));
  expect(repoLines).toEqual(
    ['files', 'transcription', 'summary'].flatMap((n) => [
      `[repo-startup] init step start name=${n}`,
      `[repo-startup] init step success name=${n}`,
    ]),
  );
  expect((await commandsNamed(page, 'set_sentry_enabled')).map((c) => c.args)).toEqual([{ enabled: true }]);
  expect(await page.title()).toBe('Tavro');
  expect((await commandsNamed(page, 'plugin:window|set_title')).map((c) => c.args)).toEqual([{ value: 'Tavro' }]);
});

test('a Chinese system titles main-page with the Chinese product name', async ({ page }) => {
  await installFakeNative(page, { replies: { 'plugin:os|locale': 'zh-CN' } });
  await page.goto('/#/');
  await expect(page.locator('[data-page="home-detail"]')).toBeAttached();
  expect(await page.title()).toBe('澄音随记');
});

test('the settings window goes from "#/setting" to "#/setting/foundation" at once', async ({ page }) => {
  await installFakeNative(page, { label: 'setting-main-page' });
  await page.goto('/#/setting');
  await expect(page.locator('[data-page="setting-foundation"]')).toBeAttached();
  expect(new URL(page.url()).hash).toBe('#/setting/foundation');
  // Only main-page owns the database.
  expect(await commandsNamed(page, 'plugin:sql|load')).toEqual([]);
});

test('the settings layout follows "setting-window-navigate" to the page and its focus', async ({ page }) => {
  await installFakeNative(page, { label: 'setting-main-page' });
  await page.goto('/#/setting/about');
  await expect(page.locator('[data-page="setting-about"]')).toBeAttached();
  await page.evaluate(() => (window as any).__fakeEmit('setting-window-navigate', { route: '/setting/whole', focus: 'wholeAutoSettings' }));
  await expect(page.locator('[data-page="setting-whole"]')).toHaveAttribute('data-focus', 'wholeAutoSettings');
});

test('the loading view stays when a repository init fails', async ({ page }) => {
  await installFakeNative(page, { fail: { 'plugin:sql|execute': 'disk I/O error' } });
  await page.goto('/#/');
  await expect
    .poll(() => fakeLogLines(page))
    .toContain('[repo-startup] init step failed name=files: disk I/O error');
  await expect(page.getByTestId('loading-view')).toBeVisible();
  await expect(page.locator('[data-page]')).toHaveCount(0);
  const lines = await fakeLogLines(page);
  expect(lines.some((l) => l.includes('init step start name=transcription'))).toBe(false);
});

test('the title strip drags the window except on its interactive elements', async ({ page }) => {
  await installFakeNative(page);
  await page.goto('/#/home/detail');
  // The detail side's strip holds the window buttons; the library column has a
  // strip of its own that only drags.
  const strip = page.getByRole('main').getByTestId('window-title-bar');
  await expect(strip.getByRole('button', { name: 'Close' })).toBeVisible();
  const box = (await strip.boundingBox())!;
  await page.mouse.click(box.x + 20, box.y + 20);
  await expect.poll(async () => (await commandsNamed(page, 'plugin:window|start_dragging')).length).toBe(1);

  await strip.getByRole('button', { name: 'Minimize' }).click();
  await expect.poll(async () => (await commandsNamed(page, 'plugin:window|minimize')).length).toBe(1);
  // A right-button press does not drag either.
  await page.mouse.click(box.x + 20, box.y + 20, { button: 'right' });

  // A double click: its first press drags, the second does not; it maximises.
  await page.mouse.dblclick(box.x + 30, box.y + 20);
  await expect.poll(async () => (await commandsNamed(page, 'plugin:window|toggle_maximize')).length).toBe(1);
  expect((await commandsNamed(page, 'plugin:window|start_dragging')).length).toBe(2);

  const libraryStrip = page.getByRole('complementary').getByTestId('window-title-bar');
  await expect(libraryStrip.getByRole('button')).toHaveCount(0);
  const libraryBox = (await libraryStrip.boundingBox())!;
  await page.mouse.click(libraryBox.x + 20, libraryBox.y + libraryBox.height / 2);
  await expect.poll(async () => (await commandsNamed(page, 'plugin:window|start_dragging')).length).toBe(3);
});

test('close hides main-page and closes the settings window', async ({ page, context }) => {
  await installFakeNative(page);
  await page.goto('/#/home/detail');
  await page.getByRole('main').getByTestId('window-title-bar').getByRole('button', { name: 'Close' }).click();
  await expect.poll(async () => (await commandsNamed(page, 'hide_main_window')).length).toBe(1);
  expect(await commandsNamed(page, 'plugin:window|close')).toEqual([]);

  const settings = await context.newPage();
  await installFakeNative(settings, { label: 'setting-main-page' });
  await settings.goto('/#/setting/foundation');
  await settings.getByTestId('window-title-bar').getByRole('button', { name: 'Close' }).click();
  await expect.poll(async () => (await commandsNamed(settings, 'plugin:window|close')).length).toBe(1);
  expect(await commandsNamed(settings, 'hide_main_window')).toEqual([]);
});

test('a plain browser shows the settings pages without a native side', async ({ page }) => {
  await page.goto('/#/setting');
  await expect(page.locator('[data-page="setting-foundation"]')).toBeAttached();
  expect(await page.evaluate(() => 'window.__tavroAutomation' in window && (window as any).__tavroAutomation)).toBeFalsy();
});
