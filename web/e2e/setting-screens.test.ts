import { expect, test } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import { startAccountService, type FakeAccountService } from '../../tests/fakes/account-service.mjs';
import { tempDatabase } from '../src/db/testing/temp-database';
import { openWindows, signIn } from './setting-windows';

// Every settings page in Chinese and English, saved for a person to look
// at (test-results/setting-screens); each must fit the window's width.
const ROUTES = [
  ['foundation', '/setting/foundation'],
  ['shortcut', '/setting/shortcut'],
  ['whole', '/setting/whole'],
  ['aimodel', '/setting/aimodel'],
  ['about', '/setting/about'],
  ['account', '/setting/subscribe/account'],
] as const;

const OUT = 'test-results/setting-screens';
let account: FakeAccountService;
test.beforeAll(async () => {
  account = await startAccountService();
  mkdirSync(OUT, { recursive: true });
});
test.afterAll(() => account.close());

for (const language of ['zh', 'en'] as const)
  test(`every settings page in ${language}`, async ({ context }) => {
    test.setTimeout(90_000);
    const { main, setting } = await openWindows(context, '/setting/foundation', { account, language });
    await signIn(main, account, `screens.${language}@example.test`);
    for (const [name, route] of ROUTES) {
      await setting.evaluate((r) => (location.hash = '#' + r), route);
      await expect(setting.locator(`[data-page="setting-${name}"]`)).toBeVisible();
      await setting.waitForTimeout(600);
      const overflow = await setting.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      expect(overflow, `${name} fits the window`).toBeLessThanOrEqual(0);
      await setting.screenshot({ path: `${OUT}/${name}-${language}.png` });
    }
  });

// The dialogs, each in both languages.
for (const language of ['zh', 'en'] as const)
  test(`the dialogs in ${language}`, async ({ context }) => {
    test.setTimeout(90_000);
    const { main, setting } = await openWindows(context, '/setting/about', { account, language });
    const shot = (name: string) => setting.screenshot({ path: `${OUT}/dialog-${name}-${language}.png` });
    for (let i = 0; i < 5; i++) await setting.getByTestId('about-app-version').click();
    await expect(setting.getByTestId('server-address-input')).toBeVisible();
    await setting.waitForTimeout(400);
    await shot('server-address');
    await setting.keyboard.press('Escape');
    await setting.locator('.ant-modal-footer button').first().click();
    await setting.getByTestId('setting-account-entry').click();
    await expect(setting.getByTestId('login-google')).toBeVisible();
    await setting.waitForTimeout(400);
    await shot('login-method');
    await setting.getByTestId('login-email').click();
    await expect(setting.getByTestId('code-form-email')).toBeVisible();
    await setting.waitForTimeout(300);
    await shot('login-email');
    await setting.locator('.ant-modal-close:visible').click();
    await signIn(main, account, `dialogs.${language}@example.test`);
    await setting.evaluate(() => (location.hash = '#/setting/subscribe/account'));
    await setting.getByTestId('account-method-email').click();
    await setting.waitForTimeout(300);
    await shot('confirm-change-email');
    await setting.getByTestId('account-confirm-ok').click();
    await expect(setting.getByTestId('verify-by-email')).toBeVisible();
    await setting.waitForTimeout(300);
    await shot('verify');
    await setting.getByTestId('verify-by-email').click();
    await expect(setting.getByTestId('verify-code-form')).toBeVisible();
    await setting.waitForTimeout(300);
    await shot('verify-code');
    await setting.locator('.ant-modal-close:visible').click();
    await setting.getByTestId('account-rename').click();
    await setting.waitForTimeout(300);
    await shot('rename');
  });

// The template pages over main-page's summary service and its built-ins.
for (const language of ['zh', 'en'] as const)
  test(`the template pages in ${language}`, async ({ context }) => {
    test.setTimeout(90_000);
    const db = tempDatabase();
    try {
      const { setting } = await openWindows(context, '/setting/callword', { language, main: { database: db.port } });
      await expect(setting.getByTestId('template-row-5')).toBeVisible();
      await setting.waitForTimeout(400);
      await setting.screenshot({ path: `${OUT}/callword-${language}.png` });
      await setting.evaluate(() => (location.hash = '#/setting/callword-templet/2'));
      await expect(setting.getByTestId('template-name')).not.toHaveValue('');
      await setting.getByTestId('template-icon-button').click();
      await expect(setting.getByTestId('template-picker')).toBeVisible();
      await setting.waitForTimeout(400);
      await setting.screenshot({ path: `${OUT}/callword-templet-${language}.png` });
    } finally {
      await context.close();
      db.remove();
    }
  });
