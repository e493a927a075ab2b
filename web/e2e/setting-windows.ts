import { expect, type BrowserContext, type Page } from '@playwright/test';
import type { FakeAccountService } from '../../tests/fakes/account-service.mjs';
import { fakeCalls, installFakeNative, type FakeNativeOptions } from './fake-native';

export interface Windows {
  main: Page;
  setting: Page;
}

// The service settings that point main-page at the fake account service.
export const serviceSettingsOf = (account: FakeAccountService) => ({
  accountBaseUrl: account.baseUrl,
  accountIv: account.iv,
  links: {
    contactUrl: 'https://contact.example.test/',
    downloadUrl: 'https://download.example.test/tavro',
    supportEmail: 'support@example.test',
    termsUrl: 'https://example.test/terms',
    privacyUrl: 'https://example.test/privacy',
  },
});

// Two windows of one program: main-page (which owns the session, the
// models and the queues) and the settings window on `route`, sharing local
// storage and the window events. The language is set before either loads.
export async function openWindows(
  context: BrowserContext,
  route: string,
  options: {
    account?: FakeAccountService;
    language?: string;
    main?: FakeNativeOptions;
    setting?: FakeNativeOptions;
    // Stored before either window loads.
    storage?: Record<string, unknown>;
    // The settings window's clock under the test's control.
    settingClock?: boolean;
  } = {},
): Promise<Windows> {
  const settings = options.account ? serviceSettingsOf(options.account) : undefined;
  if (options.storage || options.language) {
    const storage = { ...options.storage, ...(options.language ? { 'tavro.interfaceLanguage.setting.v1': options.language } : {}) };
    // Once per context: a reload keeps what the pages wrote since.
    await context.addInitScript((storage) => {
      if (localStorage.getItem('tavro-e2e-seeded')) return;
      for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, JSON.stringify(value));
      localStorage.setItem('tavro-e2e-seeded', '1');
    }, storage);
  }
  const main = await context.newPage();
  await installFakeNative(main, { hub: true, automation: true, http: true, serviceSettings: settings, ...options.main });
  await main.goto('/#/');
  // Over a real SQLite file main-page's start-up (migrations, the guide's
  // sample) takes many round trips, slow on a loaded machine.
  await expect(main.locator('[data-page="home-detail"]')).toBeAttached({ timeout: 30_000 });
  const setting = await openSettingWindow(context, route, options);
  return { main, setting };
}

/** The settings window alone (main-page already open in the context). */
export async function openSettingWindow(
  context: BrowserContext,
  route: string,
  options: { account?: FakeAccountService; setting?: FakeNativeOptions; settingClock?: boolean } = {},
): Promise<Page> {
  const settings = options.account ? serviceSettingsOf(options.account) : undefined;
  const setting = await context.newPage();
  await installFakeNative(setting, { label: 'setting-main-page', hub: true, automation: true, serviceSettings: settings, ...options.setting });
  await setting.setViewportSize({ width: 1000, height: 638 });
  if (options.settingClock) await setting.clock.install();
  await setting.goto('/#' + route);
  return setting;
}

export const callsOf = async (page: Page, name: string) => (await fakeCalls(page)).filter((c) => c.command === name);

/** Signs in through main-page's auth port with an e-mail code from the fake. */
export async function signIn(main: Page, account: FakeAccountService, email: string): Promise<void> {
  const sent = await main.evaluate(
    (email) => (window as any).__tavroAutomation.ports.authCommands.sendEmailCode({ email, scene: 'sign_in' }),
    email,
  );
  expect(sent.ok).toBe(true);
  const code = account.emailCode(email)!;
  const reply = await main.evaluate(
    ([email, code]) => (window as any).__tavroAutomation.ports.authCommands.signIn({ provider: 'email', email, emailCode: code }),
    [email, code] as const,
  );
  expect(reply.ok).toBe(true);
}
