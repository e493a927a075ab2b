// The recorder's pages in Chromium over the fake native side: the meeting
// recorder bar (alone, and beside a main page over the window hub), the
// recorder panel of the home page, and the phone dialog.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { fakeCalls, fakeLogLines, installFakeNative } from './fake-native';

// Screenshots to look at, kept out of the test results folder that every run empties.
const SHOTS = process.env.TAVRO_SCREENSHOT_DIR ?? join(tmpdir(), 'tavro-screenshots');

const named = async (page: Page, name: string) => (await fakeCalls(page)).filter((c) => c.command === name);
const session = { appId: 'zoom', appName: 'Zoom', occurredAt: 1, pid: 42, processPath: '/usr/bin/zoom', sessionId: 's1' };
// A row the files repository reads back after a create.
const fileRow = { id: 5, title: 'Untitled Recording', titleModifiedByUser: 0, originType: 0, favorite: 0, size: 48, url: 'asset://localhost/x', duration: 1, isGuidePreset: 0, sourceCreatedTime: 1, createTime: 1, updateTime: 1 };
const mainStorage = { 'plugin:sql|execute': { rowsAffected: 1, lastInsertId: 5 } };

// The bar follows its window-state messages once its page listens to them.
async function barListening(bar: Page) {
  await expect
    .poll(async () => (await named(bar, 'plugin:event|listen')).some((c) => c.args.event === 'meeting-recorder-window-state'))
    .toBe(true);
}

async function showBarView(bar: Page, view: string, extra: Record<string, unknown> = {}) {
  await barListening(bar);
  await bar.evaluate(
    ([view, session, extra]) => (window as any).__fakeEmit('meeting-recorder-window-state', { view, session, updatedAt: Date.now(), ...extra }),
    [view, session, extra] as const,
  );
}

async function openMainAndBar(browser: import('@playwright/test').Browser, mainReplies: Record<string, unknown> = mainStorage) {
  const context = await browser.newContext();
  const main = await context.newPage();
  await installFakeNative(main, { hub: true, replies: mainReplies, selectRows: { 'FROM files WHERE id': [fileRow] } });
  await main.goto('/#/home/detail');
  await expect(main.locator('[data-control="record"]')).toBeVisible();
  const bar = await context.newPage();
  await installFakeNative(bar, { hub: true, label: 'meeting-recorder-window' });
  await bar.goto('/#/meeting-recorder');
  await expect(bar.locator('[data-page="meeting-recorder"][data-view="prompt"]')).toBeVisible();
  return { context, main, bar };
}

test.describe('the meeting recorder bar', () => {
  test('opens with its window configuration when a watched meeting starts', async ({ page }) => {
    await page.addInitScript(() => localStorage.setItem('tavro.meeting-monitor.settings.v1', JSON.stringify({ enabled: true, selectedApplicationIds: ['zoom'] })));
    await installFakeNative(page);
    await page.goto('/#/home/detail');
    await expect.poll(async () => (await named(page, 'start_meeting_monitor')).length).toBe(1);
    await page.evaluate((s) => (window as any).__fakeEmit('meeting-monitor-session-active', s), session);
    await expect.poll(async () => (await named(page, 'open_window')).length).toBe(1);
    const [open] = await named(page, 'open_window');
    expect(open!.args.config).toEqual({
      label: 'meeting-recorder-window',
      title: 'Tavro Meeting Recorder',
      url: 'index.html#/meeting-recorder',
      width: 360,
      height: 136,
      position_x: 1920 - 360 - 16,
      position_y: 16,
      always_on_top: true,
      center: false,
      decorations: false,
      desktop_shell: false,
      no_activate: true,
      resizable: false,
      skip_taskbar: true,
      tool_window: true,
      transparent: true,
      visible: true,
    });
    const sent = await named(page, 'plugin:event|emit_to');
    expect(sent[0]!.args).toMatchObject({ target: 'meeting-recorder-window', event: 'meeting-recorder-window-state', payload: { view: 'prompt', session } });
  });

  test('closes itself when the prompt goes unanswered for 10 s', async ({ page }) => {
    await page.clock.install();
    await installFakeNative(page, { label: 'meeting-recorder-window' });
    await page.goto('/#/meeting-recorder');
    await expect(page.locator('[data-control="bar-ignore"]')).toHaveText('Ignore (10s)');
    await page.clock.runFor(9000);
    expect(await named(page, 'close_window')).toEqual([]);
    await expect(page.locator('[data-control="bar-ignore"]')).toHaveText('Ignore (1s)');
    await page.clock.runFor(1000);
    await expect.poll(async () => (await named(page, 'close_window')).map((c) => c.args)).toEqual([{ label: 'meeting-recorder-window' }]);
    expect((await fakeCalls(page)).some((c) => c.command === 'plugin:event|emit_to' && String(c.args.event).startsWith('recorder-command:'))).toBe(false);
  });

  test('"Record for Me", "Start Recording", then "End and Summarize" run in the main window', async ({ browser }) => {
    const { context, main, bar } = await openMainAndBar(browser);
    await showBarView(bar, 'prompt');
    await bar.locator('[data-control="bar-record"]').click();
    await expect(bar.locator('[data-page="meeting-recorder"]')).toHaveAttribute('data-view', 'compliance');
    await expect(bar.getByText('Tavro will record audio from other apps on this device.', { exact: false })).toBeVisible();
    await bar.locator('[data-control="bar-start"]').click();
    await expect(bar.locator('[data-page="meeting-recorder"]')).toHaveAttribute('data-view', 'collapsed');
    await expect(bar.locator('[data-page="meeting-recorder"]')).toHaveAttribute('data-status', 'recording');
    expect((await named(main, 'start_recording')).length).toBe(1);
    expect((await named(main, 'start_system_audio_recording')).length).toBe(1);
    expect((await named(bar, 'plugin:window|set_size')).map((c) => c.args.size.height)).toContain(64);
    await bar.locator('[data-control="bar-stop"]').click();
    await expect(bar.locator('[data-page="meeting-recorder"]')).toHaveAttribute('data-view', 'ending');
    expect((await named(main, 'pause_recording')).length).toBe(1);
    await bar.locator('[data-control="bar-end"]').click();
    await expect.poll(async () => (await named(bar, 'close_window')).length).toBeGreaterThan(0);
    const requests = (await named(bar, 'plugin:event|emit_to')).map((c) => c.args.event).filter((e: string) => e.startsWith('recorder-command:'));
    expect(requests).toContain('recorder-command:complete-meeting-recording');
    // The file's id depends on what the first start stored before it.
    await expect
      .poll(async () => (await fakeLogLines(main)).some((l) => /^\[AC-FILE-1\] file:record created id=\d+ originType=0 title=Untitled Recording$/.test(l)))
      .toBe(true);
    expect((await named(main, 'cancel_recording')).length).toBe(1);
    await context.close();
  });

  test('a Start during a manual recording fails, and the manual recording goes on', async ({ browser }) => {
    const { context, main, bar } = await openMainAndBar(browser);
    await main.locator('[data-control="record"]').click();
    await expect(main.locator('[data-control="main"]')).toHaveAttribute('aria-label', 'Pause');
    await showBarView(bar, 'compliance');
    await bar.locator('[data-control="bar-start"]').click();
    await expect(bar.locator('[data-page="meeting-recorder"]')).toHaveAttribute('data-view', 'failed');
    await expect(bar.locator('[data-region="bar-error"]')).toHaveText('Meeting recording failed to start. Try again or retry later.');
    await bar.locator('[data-control="bar-close"]').click();
    await expect.poll(async () => (await named(bar, 'close_window')).length).toBe(1);
    expect(await named(main, 'cancel_recording')).toEqual([]);
    expect(await named(main, 'start_system_audio_recording')).toEqual([]);
    await expect(main.locator('[data-control="main"]')).toHaveAttribute('aria-label', 'Pause');
    await context.close();
  });

  test('fails after 10 000 ms when the main window does not answer', async ({ page }) => {
    await page.clock.install();
    // Sends to main-page go out over the hub, where no main page listens.
    await installFakeNative(page, { label: 'meeting-recorder-window', hub: true });
    await page.goto('/#/meeting-recorder');
    await showBarView(page, 'compliance');
    await expect(page.locator('[data-control="bar-start"]')).toBeVisible();
    await page.clock.pauseAt(Date.now() + 60_000);
    await page.locator('[data-control="bar-start"]').click();
    await page.clock.runFor(9_900);
    await expect(page.locator('[data-page="meeting-recorder"]')).toHaveAttribute('data-view', 'compliance');
    await page.clock.runFor(200);
    await expect(page.locator('[data-page="meeting-recorder"]')).toHaveAttribute('data-view', 'failed');
    await expect(page.locator('[data-region="bar-error"]')).toHaveText('Request timed out: event="recorder-command:start", timeout=10000ms');
  });

  test('an older window-state message is dropped even when it arrives last', async ({ page }) => {
    await installFakeNative(page, { label: 'meeting-recorder-window' });
    await page.goto('/#/meeting-recorder');
    await barListening(page);
    await page.evaluate((s) => {
      const emit = (window as any).__fakeEmit;
      emit('meeting-recorder-window-state', { view: 'ending', session: s, updatedAt: 2000 });
      emit('meeting-recorder-window-state', { view: 'compliance', session: s, updatedAt: 1000 });
    }, session);
    await expect(page.locator('[data-page="meeting-recorder"]')).toHaveAttribute('data-view', 'ending');
  });
});

test.describe('the recorder panel', () => {
  test('shows no "Done" before the first second, and closing it keeps recording', async ({ page }) => {
    await page.clock.install();
    await installFakeNative(page);
    await page.goto('/#/home/detail');
    await expect(page.locator('[data-control="record"]')).toBeVisible();
    // From here the page's time moves only when the test moves it.
    await page.clock.pauseAt(Date.now() + 60_000);
    await page.locator('[data-control="record"]').click();
    await expect(page.locator('[data-region="recorder-panel"]')).toBeVisible();
    await page.clock.runFor(10);
    await expect(page.locator('[data-control="main"]')).toHaveAttribute('aria-label', 'Pause');
    await page.clock.runFor(900);
    await expect(page.locator('[data-control="done"]')).toHaveCount(0);
    await page.clock.runFor(400);
    await expect(page.locator('[data-control="done"]')).toBeVisible();
    await page.locator('[data-control="panel-close"]').click();
    await page.clock.runFor(1000);
    await expect(page.locator('[data-region="recorder-panel"]')).toBeHidden();
    expect(await named(page, 'cancel_recording')).toEqual([]);
    await expect(page.locator('[data-control="record"]')).toHaveText('00:02');
    await page.locator('[data-control="record"]').click();
    await expect(page.locator('[data-region="recorder-panel"]')).toBeVisible();
    expect((await named(page, 'start_recording')).length).toBe(1);
  });

  for (const lang of ['en', 'zh'] as const)
    test(`looks right in ${lang}`, async ({ page }) => {
      await page.clock.install();
      await page.addInitScript((l) => localStorage.setItem('tavro.interfaceLanguage.setting.v1', JSON.stringify(l)), lang);
      await installFakeNative(page);
      await page.goto('/#/home/detail');
      await page.locator('[data-control="record"]').click();
      await page.clock.runFor(3200);
      await expect(page.locator('[data-control="done"]')).toBeVisible();
      await expect(page.locator('[data-region="recorder-panel"]')).toContainText(lang === 'zh' ? '正在录音' : 'Recording in progress');
      await page.screenshot({ path: join(SHOTS, `recorder-panel-${lang}.png`) });
      await page.locator('[data-control="panel-settings"]').click();
      await expect(page.locator('[data-region="recording-settings"]')).toBeVisible();
      await page.screenshot({ path: join(SHOTS, `recorder-sheet-${lang}.png`) });
    });
});

// The source switch once system audio joins the microphone: the mode's name
// shown whole in every language, not cut off by the switch's width.
const BOTH_SOURCES = [
  { lang: 'en', start: 'Start Recording', both: 'Microphone + System Audio' },
  { lang: 'zh', start: '开始录制', both: '麦克风+系统声音' },
  { lang: 'ja', start: '録音を開始', both: 'マイク+システム音声' },
] as const;
test.describe('the recorder panel\u2019s source switch', () => {
  for (const { lang, start, both } of BOTH_SOURCES)
    test(`shows "${both}" whole (${lang})`, async ({ page }) => {
      await page.addInitScript((l) => localStorage.setItem('tavro.interfaceLanguage.setting.v1', JSON.stringify(l)), lang);
      await installFakeNative(page);
      await page.goto('/#/home/detail');
      await page.locator('[data-control="record"]').click();
      await page.locator('[data-control="panel-settings"]').click();
      await page.locator('[data-control="system-audio"]').click();
      await page.locator('[data-control="microphone-too"]').click();
      await page.locator('[data-control="sheet-confirm"]').click();
      await page.getByRole('button', { name: start }).click();
      const source = page.locator('[data-region="recorder-panel"] .ant-select');
      await expect(source).toContainText(both);
      const cut = await source.evaluate((root, label) => {
        const holders = [root, ...root.querySelectorAll<HTMLElement>('*')].filter((e) => (e as HTMLElement).innerText?.trim() === label) as HTMLElement[];
        return holders.map((e) => [e.className, e.scrollWidth, e.clientWidth]).filter(([, scroll, client]) => (scroll as number) > (client as number));
      }, both);
      expect(cut).toEqual([]);
    });
});

test.describe('the phone dialog', () => {
  test('stops the receiver after a quick open and close', async ({ page }) => {
    await installFakeNative(page);
    await page.goto('/#/home/detail');
    await page.locator('[data-control="add-menu"]').click();
    await page.getByText('Import Recordings from Mobile').click();
    await expect(page.locator('[data-region="receive-dialog"]')).toBeVisible();
    await page.getByRole('dialog', { name: 'Receive File' }).getByRole('button', { name: 'Close' }).click();
    await expect(page.locator('[data-region="receive-dialog"]')).toBeHidden();
    await expect.poll(async () => (await named(page, 'stop_desktop_receive_mobile_file_service')).length).toBe(1);
    expect((await named(page, 'start_desktop_receive_mobile_file_service')).length).toBe(1);
  });

  test('reports a received file without a name as a record it could not create', async ({ page }) => {
    await installFakeNative(page);
    await page.goto('/#/home/detail');
    await page.locator('[data-control="add-menu"]').click();
    await page.getByText('Import Recordings from Mobile').click();
    await expect(page.locator('[data-region="receive-status"]')).toHaveAttribute('data-status', 'started');
    await page.evaluate(() => (window as any).__fakeEmit('desktop-receive-mobile-file-received', { url: 'asset://localhost/a', fileName: '  ', size: 3, duration: 1 }));
    await expect(page.getByText('Could not create the received file record.')).toBeVisible();
    await expect.poll(() => fakeLogLines(page)).toContain('[desktop-receive-mobile-file] create file record failed error=Invalid mobile transferred file');
  });
});
