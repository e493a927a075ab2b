import { expect, test } from '@playwright/test';
import { installFakeNative } from './fake-native';

// Two windows of one program: main-page and the settings window, sharing
// local storage and the window events.
async function twoWindows(context: import('@playwright/test').BrowserContext) {
  const main = await context.newPage();
  await installFakeNative(main, { hub: true, automation: true });
  await main.goto('/#/');
  await expect(main.locator('[data-page="home-detail"]')).toBeAttached();
  const setting = await context.newPage();
  await installFakeNative(setting, { label: 'setting-main-page', hub: true, automation: true });
  await setting.goto('/#/setting');
  await expect(setting.locator('[data-page="setting-foundation"]')).toBeAttached();
  return { main, setting };
}

test('a transcription settings change in one window reaches the other', async ({ context }) => {
  const { main, setting } = await twoWindows(context);
  await main.evaluate(() => {
    const w = window as any;
    w.__seen = [];
    w.__tavroAutomation.ports.transcriptionSettings.subscribe((s: any) => w.__seen.push(s.defaultMode));
  });
  await setting.evaluate(() => (window as any).__tavroAutomation.ports.transcriptionSettings.update({ defaultMode: 'cloud' }));
  await expect.poll(() => main.evaluate(() => (window as any).__seen)).toEqual(['cloud']);
  expect(await main.evaluate(() => (window as any).__tavroAutomation.ports.transcriptionSettings.getSnapshot().defaultMode)).toBe('cloud');
});

test('a bad hydrate-file payload from the settings window is answered with the domain error', async ({ context }) => {
  const { setting } = await twoWindows(context);
  const reply = await setting.evaluate(() =>
    (window as any).__tavroAutomation.ports.bridge.request('main-page', 'transcription:hydrate-file', { fileId: 'x' }),
  );
  expect(reply).toEqual({ ok: false, error: { code: 'TRANSCRIPTION_CMD_ERROR', message: 'Invalid hydrateFile payload' } });
  await expect(
    setting.evaluate(() => (window as any).__tavroAutomation.ports.transcriptionCommandPort.hydrateFile({ fileId: 'x' })),
  ).rejects.toThrow('Invalid hydrateFile payload');
  // A good one reaches the service: no transcript.
  expect(await setting.evaluate(() => (window as any).__tavroAutomation.ports.transcriptionCommandPort.hydrateFile(1))).toBeUndefined();
});
