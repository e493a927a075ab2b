import { expect, test, type Page } from '@playwright/test';
import { startAccountService, type FakeAccountService } from '../../tests/fakes/account-service.mjs';
import { callsOf, openSettingWindow, openWindows, signIn } from './setting-windows';
import { clickInPopup } from './popups';

// The settings pages in their window beside main-page: what each stores,
// what reaches main-page, and the account service's side (the fake on
// 127.0.0.1) for the sign-in dialog and the account page.
let account: FakeAccountService;
test.beforeAll(async () => {
  account = await startAccountService();
});
test.afterAll(() => account.close());

const stored = (page: Page, key: string) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), key);
const toast = (page: Page, text: string) => page.locator('.ant-message-notice').filter({ hasText: text });
const chooseOption = async (page: Page, select: string, label: string) => {
  await page.getByTestId(select).click();
  await clickInPopup(page.locator('.ant-select-item-option').filter({ hasText: new RegExp(`^${label}$`) }));
};
let users = 0;
const newEmail = () => `pw.user${++users}.${Date.now()}@example.test`;

test.describe('General', () => {
  test('a language choice is stored, applied here and sent to main-page, which turns Chinese', async ({ context }) => {
    const { main, setting } = await openWindows(context, '/setting/foundation');
    await chooseOption(setting, 'interface-language', 'Chinese');
    await expect(setting.getByText('界面语言')).toBeVisible();
    expect(await stored(setting, 'tavro.interfaceLanguage.setting.v1')).toBe('zh');
    const sent = (await callsOf(setting, 'plugin:event|emit_to')).filter((c) => c.args.event === 'language-change');
    expect(sent.map((c) => c.args)).toEqual([{ target: 'main-page', event: 'language-change', payload: { languageType: 'zh' } }]);
    await expect(main.getByTestId('window-title-bar').getByRole('button', { name: '关闭' })).toBeVisible();
  });

  test('more than three apps read as a count; a selected app that is not installed stays stored, unshown', async ({ context }) => {
    const installed = { applicationIds: ['zoom', 'webex', 'teams', 'voov', 'slack'], platform: 'linux', updatedAt: 1 };
    const { setting } = await openWindows(context, '/setting/foundation', {
      storage: { 'tavro.meeting-monitor.settings.v1': { enabled: true, selectedApplicationIds: ['zoom', 'lark'] } },
      setting: { replies: { list_installed_meeting_monitor_applications: installed } },
    });
    const description = setting.getByTestId('apps-to-monitor-description');
    await expect(description).toHaveText('Zoom');
    await setting.getByTestId('apps-to-monitor').click();
    const options = setting.getByTestId('apps-to-monitor-options');
    await expect(options.locator('label')).toHaveText(['Zoom', 'Webex', 'Teams', 'VooV Meeting', 'Slack']);
    await options.getByText('Webex').click();
    await options.getByText('Teams').click();
    await expect(description).toHaveText('Zoom, Webex, Teams');
    await options.getByText('VooV Meeting').click();
    await expect(description).toHaveText('4 Apps');
    await expect(setting.getByTestId('apps-to-monitor')).toHaveText(/4 Apps/);
    expect(await stored(setting, 'tavro.meeting-monitor.settings.v1')).toEqual({
      enabled: true,
      selectedApplicationIds: ['zoom', 'webex', 'teams', 'voov', 'lark'],
    });
  });

  test('turning the meeting reminder on waits for the permissions it needs', async ({ context }) => {
    const audit = { items: [{ kind: 'microphone', required: true, status: 'denied' }], platform: 'linux', updatedAt: 1 };
    const { setting } = await openWindows(context, '/setting/foundation', { setting: { replies: { audit_meeting_monitor_permissions: audit } } });
    await setting.getByTestId('switch-meeting-reminder').click();
    await expect(toast(setting, 'Enable the required permissions first.')).toBeVisible();
    await expect(setting.getByText('Microphone access')).toBeVisible();
    await setting.getByRole('button', { name: 'Open Settings' }).click();
    await expect.poll(async () => (await callsOf(setting, 'open_meeting_monitor_permission_settings')).map((c) => c.args)).toEqual([{ kind: 'microphone' }]);
    expect((await stored(setting, 'tavro.meeting-monitor.settings.v1')).enabled).toBe(false);
  });

  test('turning the meeting reminder off makes main-page stop the native monitor', async ({ context }) => {
    const { main, setting } = await openWindows(context, '/setting/foundation', {
      storage: { 'tavro.meeting-monitor.settings.v1': { enabled: true, selectedApplicationIds: ['zoom'] } },
    });
    await expect.poll(async () => (await callsOf(main, 'start_meeting_monitor')).length).toBeGreaterThan(0);
    expect(await callsOf(main, 'stop_meeting_monitor')).toEqual([]);
    const reminder = setting.getByTestId('switch-meeting-reminder');
    await expect(reminder).toBeChecked();
    await reminder.click();
    await expect(reminder).not.toBeChecked();
    expect((await stored(setting, 'tavro.meeting-monitor.settings.v1')).enabled).toBe(false);
    await expect.poll(async () => (await callsOf(main, 'stop_meeting_monitor')).length).toBe(1);
    // The native monitor is main-page's: the settings window never calls it.
    expect(await callsOf(setting, 'stop_meeting_monitor')).toEqual([]);
  });

  test('notifications refused by the system stay off with the hint', async ({ context }) => {
    const { setting } = await openWindows(context, '/setting/foundation', {
      setting: { replies: { 'plugin:notification|is_permission_granted': false } },
    });
    await setting.getByTestId('switch-notifications').click();
    await expect(toast(setting, 'Please enable notifications in system settings.')).toBeVisible();
    await expect(setting.getByTestId('switch-notifications')).not.toBeChecked();
    expect(await setting.evaluate(() => (window as any).__tavroAutomation.ports.transcriptionSettings.getSnapshot().transcriptionCompleteNotificationEnabled)).toBe(false);
  });

  test('the crash-report switch is stored and sent to the native side; a failure puts it back', async ({ context }) => {
    const { setting } = await openWindows(context, '/setting/foundation');
    await setting.getByTestId('switch-crash-reports').click();
    await expect(setting.getByTestId('switch-crash-reports')).not.toBeChecked();
    expect(await stored(setting, 'tavro.crashReporting.enabled.v1')).toBe(false);
    expect((await callsOf(setting, 'set_sentry_enabled')).map((c) => c.args)).toEqual([{ enabled: true }, { enabled: false }]);

    const failing = await openWindows(context, '/setting/foundation', { setting: { fail: { set_sentry_enabled: 'sentry runtime lock poisoned' } } });
    await failing.setting.getByTestId('switch-crash-reports').click();
    await expect(toast(failing.setting, 'Could not save settings. Please try again.')).toBeVisible();
    await expect(failing.setting.getByTestId('switch-crash-reports')).not.toBeChecked();
    expect(await stored(failing.setting, 'tavro.crashReporting.enabled.v1')).toBe(false);
  });
});

test.describe('Shortcuts', () => {
  test('a pressed combination is registered and shown; a reserved one is refused; clear removes it', async ({ context }) => {
    const { setting } = await openWindows(context, '/setting/shortcut');
    const capture = setting.getByTestId('shortcut-capture');
    await capture.click();
    await expect(capture).toHaveText('Press shortcut');
    await setting.keyboard.press('Control+KeyC');
    await expect(toast(setting, 'This shortcut is used by common actions. Choose another combination.')).toBeVisible();
    await expect(capture).toHaveText('Set Shortcut');
    await capture.click();
    await setting.keyboard.press('Control+Shift+KeyR');
    await expect(capture).toHaveText('Ctrl+Shift+R');
    await expect(toast(setting, 'Shortcut set')).toBeVisible();
    expect((await callsOf(setting, 'register_recording_shortcut')).map((c) => c.args)).toEqual([
      { input: { accelerator: 'CommandOrControl+Shift+R', label: 'Ctrl+Shift+R' } },
    ]);
    expect(await stored(setting, 'tavro.recording.shortcut.v1')).toEqual({ accelerator: 'CommandOrControl+Shift+R', label: 'Ctrl+Shift+R' });
    await capture.click();
    await setting.keyboard.press('Escape');
    await expect(capture).toHaveText('Ctrl+Shift+R');
    await setting.getByTestId('shortcut-clear').click();
    await expect(capture).toHaveText('Set Shortcut');
    expect(await stored(setting, 'tavro.recording.shortcut.v1')).toBeNull();
  });
});

test.describe('Transcripts & Summaries', () => {
  test('real-time transcription without a model asks for one and stores nothing', async ({ context }) => {
    const { setting } = await openWindows(context, '/setting/whole');
    await setting.getByTestId('switch-realtime').click();
    const confirm = setting.locator('.ant-modal-confirm');
    await expect(confirm).toContainText('Real-time transcription requires a local AI model. Please download the model first.');
    await expect(confirm.getByRole('button', { name: 'Download Model' })).toBeVisible();
    await confirm.getByRole('button', { name: 'Cancel' }).click();
    await expect(setting.getByTestId('switch-realtime')).not.toBeChecked();
    expect(await stored(setting, 'tavro.transcription.settings.v1')).toBeNull();
    await setting.getByTestId('switch-realtime').click();
    await setting.locator('.ant-modal-confirm').getByRole('button', { name: 'Download Model' }).click();
    await expect(setting.locator('[data-page="setting-aimodel"]')).toBeVisible();
  });

  test('a stored local summary mode becomes cloud when the page opens', async ({ context }) => {
    const { setting } = await openWindows(context, '/setting/whole', {
      storage: { 'summary:settings': { defaultMode: 'local', autoSummaryEnabled: true, aiTitleEnabled: false } },
    });
    await expect(setting.getByTestId('whole-summary-model')).toHaveText('Cloud AI Summary Model');
    await expect.poll(() => stored(setting, 'summary:settings')).toEqual({ defaultMode: 'cloud', autoSummaryEnabled: true, aiTitleEnabled: false });
    await expect(setting.getByTestId('switch-auto-summarize')).toBeChecked();
  });

  test('focus=wholeRecordingRealtime brings its section to the top and focuses it', async ({ context }) => {
    const { setting } = await openWindows(context, '/setting/whole?focus=wholeRecordingRealtime');
    const section = setting.locator('[data-focus-section="wholeRecordingRealtime"]');
    await expect(section).toBeFocused();
    // At the top, or as near as the page's end lets it come.
    await expect
      .poll(() =>
        section.evaluate((el) => {
          const box = el.closest('[data-region="setting-content"]')!;
          const top = el.getBoundingClientRect().top - box.getBoundingClientRect().top;
          return box.scrollTop > 0 && (top < 20 || box.scrollTop + box.clientHeight >= box.scrollHeight - 2);
        }),
      )
      .toBe(true);
  });

  test('the transcription model and the audio language are stored with the model\u2019s mode', async ({ context }) => {
    const { setting } = await openWindows(context, '/setting/whole');
    await expect(setting.locator('.tv-settings-row-desc').filter({ hasText: 'Download a transcription model first' })).toBeVisible();
    await expect(setting.getByTestId('whole-transcription-model')).toHaveText('On-device Download a transcription model first');
    await chooseOption(setting, 'whole-transcription-model', 'Cloud AI');
    await expect.poll(async () => (await stored(setting, 'tavro.transcription.settings.v1'))?.defaultMode).toBe('cloud');
    await setting.getByTestId('whole-audio-language').click();
    await setting.keyboard.type('Cantonese');
    await setting.keyboard.press('Enter');
    await expect.poll(async () => (await stored(setting, 'tavro.transcription.settings.v1'))?.language).toBe('yue');
    expect((await stored(setting, 'tavro.transcription.settings.v1')).languageMode).toBe('manual');
  });
});

test.describe('AI Models', () => {
  test('a download shows main-page\u2019s progress, cancels, and a failure shows its error', async ({ context }) => {
    const { main, setting } = await openWindows(context, '/setting/aimodel', { account, main: { held: ['download_transcription_model'] } });
    await signIn(main, account, newEmail());
    const row = setting.getByTestId('model-row-ggml-small');
    await expect(row).toContainText('Standard');
    await expect(row).toContainText('444.4 MB · Balanced speed and accuracy');
    await setting.getByTestId('model-download-ggml-small').click();
    await expect.poll(() => main.evaluate(() => (window as any).__fakeHeldCount('download_transcription_model'))).toBe(1);
    await main.evaluate(() => (window as any).__fakeEmit('model-download-progress', { modelId: 'ggml-small', receivedBytes: 42, totalBytes: 100, progress: 0.424 }));
    await expect(setting.getByTestId('model-progress-ggml-small')).toHaveAttribute('data-percent', '42');
    await row.getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(async () => (await callsOf(main, 'cancel_transcription_model_download')).map((c) => c.args)).toEqual([{ input: { modelId: 'ggml-small' } }]);
    await main.evaluate(() => (window as any).__fakeSettle('download_transcription_model', { error: 'Model download canceled' }));
    await expect(setting.getByTestId('model-download-ggml-small')).toHaveText('Download');

    await setting.getByTestId('model-download-ggml-small').click();
    await expect.poll(() => main.evaluate(() => (window as any).__fakeHeldCount('download_transcription_model'))).toBe(1);
    await main.evaluate(() => (window as any).__fakeSettle('download_transcription_model', { error: 'HTTP status 503 for model archive' }));
    const failed = setting.getByTestId('model-failed-ggml-small');
    await expect(failed).toHaveText('Download failed');
    await expect(failed).toHaveAttribute('data-error', 'HTTP status 503 for model archive');
    await failed.hover();
    await expect(setting.locator('.ant-tooltip')).toContainText('HTTP status 503 for model archive');
    await expect(setting.getByTestId('model-download-ggml-small')).toHaveText('Download failed');
  });

  test('the default local model and the live model read "In Use"; another downloaded one can be removed', async ({ context }) => {
    const state = { status: 'downloaded', progress: 1, completedAt: 5, updatedAt: 5 };
    const { setting } = await openWindows(context, '/setting/aimodel', {
      storage: {
        'tavro.transcription.settings.v1': { defaultMode: 'local', defaultModel: 'ggml-small', realtimeTranscriptionModel: 'ggml-large-v3-turbo' },
        'tavro.transcription.localModelDownloads.v1': { 'ggml-small': state, 'ggml-large-v3-turbo': state },
      },
      main: { replies: { get_transcription_model_file_state: { downloaded: true, absoluteWhisperModelPath: '/data/models/m.bin', completedAt: 5 } } },
    });
    await expect(setting.getByTestId('model-in-use-ggml-small')).toHaveText('In Use');
    await expect(setting.getByTestId('model-in-use-ggml-large-v3-turbo')).toHaveText('In Use');
    await expect(setting.getByTestId('model-in-use-ggml-large-v3-turbo')).toBeDisabled();
    await setting.evaluate(() => (window as any).__tavroAutomation.ports.transcriptionSettings.update({ realtimeTranscriptionModel: 'ggml-small' }));
    await expect(setting.getByTestId('model-row-ggml-large-v3-turbo').getByRole('button', { name: 'Remove Download' })).toBeVisible();
  });
});

test.describe('Sign-in and the account page', () => {
  test('sign-in by e-mail code: "Send" counts down, "Sign In" signs in', async ({ context }) => {
    const email = newEmail();
    const { main, setting } = await openWindows(context, '/setting/foundation', { account, settingClock: true });
    await setting.getByTestId('setting-account-entry').click();
    const modal = setting.getByTestId('login-modal');
    await expect(setting.getByText('Sign in to start capturing')).toBeVisible();
    await setting.getByTestId('login-email').click();
    await expect(setting.getByText('Welcome! Sign up or sign in with your email')).toBeVisible();
    const send = setting.getByTestId('code-form-send');
    await expect(send).toBeDisabled();
    await setting.getByTestId('code-form-email').fill('no-dot@example');
    await expect(send).toBeDisabled();
    await setting.getByTestId('code-form-email').fill(email);
    await setting.clock.pauseAt(Date.now() + 3_600_000);
    await send.click();
    await expect(send).toHaveText('60s');
    await setting.clock.runFor(1000);
    await expect(send).toHaveText('59s');
    await expect(send).toBeDisabled();
    await setting.clock.resume();
    expect(account.requests.filter((r) => r.path === 'email/send_code').map((r) => r.body)).toContainEqual({ email, scene: 'sign_in' });
    await setting.getByTestId('code-form-code').fill(account.emailCode(email)!);
    await setting.getByTestId('code-form-submit').click();
    await expect(modal).toBeHidden();
    await expect(setting.getByTestId('setting-account-entry')).toContainText(email.split('@')[0]!);
    await expect.poll(() => main.evaluate(() => (window as any).__tavroAutomation.getState().auth.status)).toBe('authenticated');
  });

  test('with only Google linked, unlinking is refused', async ({ context }) => {
    const email = newEmail();
    const { main, setting: first } = await openWindows(context, '/setting/foundation', { account });
    await signIn(main, account, email);
    account.setIdentities(email, [{ provider: 'google', email, primary: true }]);
    // A restart takes the identities from the service.
    await first.close();
    await main.reload();
    await expect.poll(() => main.evaluate(() => (window as any).__tavroAutomation?.getState().auth.identities.map((i: any) => i.provider))).toEqual(['google']);
    const setting = await openSettingWindow(context, '/setting/subscribe/account', { account });
    await expect(setting.getByTestId('account-method-email')).toContainText('Not Linked');
    await expect(setting.getByTestId('account-method-google')).toContainText('Linked');
    await setting.getByTestId('account-method-google').click();
    await expect(toast(setting, 'You only have one sign-in method, so it cannot be unbound')).toBeVisible();
    await expect(setting.getByTestId('manage-dialog')).toHaveCount(0);
  });

  test('changing the e-mail asks a code of the old address, then one of the new', async ({ context }) => {
    const email = newEmail();
    const next = newEmail();
    const { main, setting } = await openWindows(context, '/setting/subscribe/account', { account });
    await signIn(main, account, email);
    await expect(setting.getByTestId('account-uid')).toHaveText(/^trace-\d+$/);
    await setting.getByTestId('account-method-email').click();
    await expect(setting.getByText('Change your email address?')).toBeVisible();
    await setting.getByTestId('account-confirm-ok').click();
    await expect(setting.getByText('User verification')).toBeVisible();
    await setting.getByTestId('verify-by-email').click();
    await expect(setting.getByText('Enter the verification code')).toBeVisible();
    await expect.poll(() => account.emailCode(email, 'preview')).toBeTruthy();
    await setting.getByTestId('code-form-code').fill(account.emailCode(email, 'preview')!);
    await setting.getByTestId('code-form-submit').click();
    await expect(setting.getByText('Change Email')).toBeVisible();
    await setting.getByTestId('code-form-email').fill(next);
    await setting.getByTestId('code-form-send').click();
    await expect.poll(() => account.emailCode(next, 'bind')).toBeTruthy();
    await setting.getByTestId('code-form-code').fill(account.emailCode(next, 'bind')!);
    await setting.getByTestId('code-form-submit').click();
    await expect(toast(setting, 'Changed successfully')).toBeVisible();
    const sends = account.requests.filter((r) => r.path === 'email/send_code').map((r) => r.body);
    expect(sends).toEqual(expect.arrayContaining([{ email, scene: 'preview' }, { email: next, scene: 'bind' }]));
    const masked = next.split('@')[0]!.slice(0, 2) + '***' + next.split('@')[0]!.slice(-1) + '@example.test';
    await expect(setting.getByTestId('account-method-email')).toContainText(masked);
  });

  // Work under way in main-page's queues, as their snapshots read it: a
  // transcription or a summary still running would be lost.
  const transcribing = {
    id: 'tr-1-1-x', fileId: 1, mode: 'local', triggerSource: 'manual', initiatorUserId: null, status: 'transcribing', paramsJson: '{}',
    audioDurationMinutes: 1, serverTaskId: null, queueTaskId: null, progress: 0.3, errorCode: null, createdAt: 1, startedAt: 2,
    completedAt: null, lastPollAt: null, updatedAt: 3,
  };
  const summary = (status: string) => ({
    id: 'sum-1-x', fileId: 1, mode: 'cloud', templateId: 1, aiTitleEnabled: 0, triggerSource: 'manual', status, paramsJson: '{}',
    progress: 0.2, createdAt: 1, updatedAt: 3,
  });
  const RUNNING = ["One moment — we're still processing your transcription", 'A transcription task is currently running. Logging out now will lose your progress.'];
  const PLAIN = ['Log out?', 'Are you sure you want to log out?'];
  for (const [name, rows, texts] of [
    ['nothing running', {}, PLAIN],
    ['a local transcription', { 'FROM transcription_tasks ORDER BY updatedAt': [transcribing] }, RUNNING],
    ['a queued summary', { 'FROM summary_tasks ORDER BY updatedAt': [summary('queued')] }, RUNNING],
    ['a summary being written', { 'FROM summary_tasks ORDER BY updatedAt': [summary('summarizing')] }, RUNNING],
  ] as const)
    test(`logging out with ${name} asks "${texts[0]}"`, async ({ context }) => {
      const { main, setting } = await openWindows(context, '/setting/subscribe/account', { account, main: { selectRows: rows } });
      await signIn(main, account, newEmail());
      await setting.getByTestId('account-logout').click();
      const dialog = setting.getByTestId('account-leave-dialog');
      for (const text of texts) await expect(dialog).toContainText(text);
      await setting.getByTestId('account-leave-ok').click();
      await expect.poll(() => main.evaluate(() => (window as any).__tavroAutomation.getState().auth.status)).toBe('guest');
      await expect(setting.locator('[data-page="setting-foundation"]')).toBeVisible();
    });
});

test.describe('Server Address', () => {
  test('refuses plain http to another host; takes a loopback address once the session is gone', async ({ context }) => {
    const { main, setting } = await openWindows(context, '/setting/about', { account });
    await signIn(main, account, newEmail());
    const logoutsBefore = account.countOf('logout');
    expect(await main.evaluate(() => (window as any).__fakeSecret.value)).toBeTruthy();
    const version = setting.getByTestId('about-app-version');
    await expect(version).toContainText('1.0.58');
    for (let i = 0; i < 5; i++) await version.click();
    const input = setting.getByTestId('server-address-input');
    await expect(input).toHaveValue(account.baseUrl);
    await input.fill('http://example.org');
    await setting.getByTestId('server-address-save').click();
    await expect(toast(setting, 'Enter a valid http/https URL')).toBeVisible();
    expect(await stored(setting, 'tavro.developer.serverBaseUrl.v1')).toBeNull();
    expect(await main.evaluate(() => (window as any).__fakeSecret.value)).toBeTruthy();

    const other = await startAccountService();
    try {
      await input.fill(other.baseUrl + '/');
      await setting.getByTestId('server-address-save').click();
      await expect(toast(setting, 'Server address saved')).toBeVisible();
      expect(await stored(setting, 'tavro.developer.serverBaseUrl.v1')).toBe(other.baseUrl);
      expect(await main.evaluate(() => (window as any).__fakeSecret.value)).toBeNull();
      expect(await main.evaluate(() => (window as any).__tavroAutomation.getState().auth.status)).toBe('guest');
      // Nothing went to either host on the way.
      expect(other.requests).toEqual([]);
      expect(account.countOf('logout')).toBe(logoutsBefore);
    } finally {
      await other.close();
    }
  });
});
