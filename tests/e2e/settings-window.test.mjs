// The settings window in the real program under Xvfb: reached by its own
// WebDriver window handle, it binds the global recording shortcut from key
// presses (which the X server then delivers to main-page when another
// program presses them), downloads a model streamed by the fake account
// service through main-page with a growing bar, and may not fetch itself.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startAccountService } from '../fakes/account-service.mjs';
import { buildDir, invokeCommand, startProgram, until, waitForPageReady } from './webdriver.mjs';

const MODEL = 'ggml-small';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The program's service settings pointing at the fake account service.
const configSeed = (service) => (dataDir) => {
  const dir = join(dataDir, '..', '..', 'config', 'com.brantoric.tavrodesktop');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'service-settings.json'), JSON.stringify({ accountBaseUrl: service.baseUrl, accountIv: service.iv }));
};

// An archive of the tone model with stored random bytes beside it, so that
// it streams in many chunks.
function modelArchive(work) {
  writeFileSync(join(work, `${MODEL}.bin`), 'vantor-model 1\nbackend=tone\n');
  writeFileSync(join(work, 'pad.dat'), randomBytes(160 * 1024));
  execFileSync('zip', ['-q', '-0', '-j', join(work, 'm.zip'), join(work, `${MODEL}.bin`), join(work, 'pad.dat')]);
  return readFileSync(join(work, 'm.zip'));
}

describe('the settings window in the program', () => {
  let service;
  let work;
  let program;
  let session;
  let mainHandle;
  let settingHandle;
  const inMain = () => session.switchToWindow(mainHandle);
  const inSetting = () => session.switchToWindow(settingHandle);
  const settingNavigate = (route) => session.execute(`location.hash = '#' + arguments[0]`, [route]);

  before(async () => {
    service = await startAccountService();
    work = mkdtempSync(join(tmpdir(), 'tavro-settings-'));
    service.addModel('whisper', `${MODEL}-nomlmodelc.zip`, modelArchive(work));
    service.modelStream = { chunkBytes: 8 * 1024, pauseMs: 150 };
    program = await startProgram({ seed: configSeed(service) });
    session = program.session;
    await waitForPageReady(session);
    mainHandle = await session.windowHandle();
    // Signed in through main-page's own auth port: the model address is asked with the session's token.
    const email = 'settings.e2e@example.test';
    await session.executeAsync(`
      const r = await window.__tavroAutomation.ports.authCommands.sendEmailCode({ email: arguments[0], scene: 'sign_in' });
      if (!r.ok) throw new Error(JSON.stringify(r));`, [email]);
    const signed = await session.executeAsync(
      `return await window.__tavroAutomation.ports.authCommands.signIn({ provider: 'email', email: arguments[0], emailCode: arguments[1] });`,
      [email, service.emailCode(email)],
    );
    assert.equal(signed.ok, true, JSON.stringify(signed));
    await session.executeAsync(`await window.__tavroAutomation.openSettingWindow({ route: '/setting/shortcut' });`);
    settingHandle = await until('the settings window', async () => (await session.windowHandles()).find((h) => h !== mainHandle));
    await inSetting();
    await session.timeouts({ script: 30000 });
    await session.waitFor(`return !!document.querySelector('[data-testid="shortcut-capture"]')`);
  });
  after(async () => {
    await program?.stop();
    await service?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('is the window "setting-main-page" with its own handle', async () => {
    assert.equal(await session.execute('return window.__KARVO_INTERNALS__.label'), 'setting-main-page');
    assert.equal(await session.execute('return document.querySelector(".tv-setting-sidebar").getBoundingClientRect().width'), 250);
  });

  it('registers Ctrl+Shift+R pressed on the Shortcuts page; another program\u2019s press reaches main-page', async () => {
    const capture = await session.findElement('[data-testid="shortcut-capture"]');
    await session.clickElement(capture);
    await session.waitFor(`return document.querySelector('[data-testid="shortcut-capture"]').dataset.capturing === 'true'`);
    await session.performActions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          { type: 'keyDown', value: '\uE009' },
          { type: 'keyDown', value: '\uE008' },
          { type: 'keyDown', value: 'r' },
          { type: 'keyUp', value: 'r' },
          { type: 'keyUp', value: '\uE008' },
          { type: 'keyUp', value: '\uE009' },
        ],
      },
    ]);
    await session.releaseActions();
    await session.waitFor(`return document.querySelector('[data-testid="shortcut-capture"]').textContent === 'Ctrl+Shift+R'`);
    assert.deepEqual(JSON.parse(await session.execute(`return localStorage.getItem('tavro.recording.shortcut.v1')`)), {
      accelerator: 'CommandOrControl+Shift+R',
      label: 'Ctrl+Shift+R',
    });
    assert.deepEqual(await invokeCommand(session, 'get_recording_shortcut_registration', {}), {
      value: { accelerator: 'CommandOrControl+Shift+R', label: 'Ctrl+Shift+R', registered: true },
    });

    await inMain();
    await session.execute(`
      window.__shortcutSeen = [];
      window.__KARVO_INTERNALS__.listen('recording-shortcut-triggered', (p) => window.__shortcutSeen.push(p));
    `);
    await invokeCommand(session, 'plugin:event|listen', { event: 'recording-shortcut-triggered' });
    // A loaded X server can drop a synthetic press while modifiers are being
    // cleared: press again until one arrives, then check what it carried.
    let seen = null;
    for (let i = 0; i < 6 && !seen; i += 1) {
      execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+r']);
      seen = await session.waitFor(`return window.__shortcutSeen.length ? window.__shortcutSeen : null`, { timeoutMs: 5000 }).catch(() => null);
    }
    assert.ok(seen, 'the shortcut press reached main-page');
    assert.deepEqual(seen[0], { accelerator: 'CommandOrControl+Shift+R', label: 'Ctrl+Shift+R' });
  });

  it('downloads "ggml-small" from the AI Models page with a growing bar, then shows it "In Use"', async () => {
    await inSetting();
    await settingNavigate('/setting/aimodel');
    const button = await until('the download button', () =>
      session.findElement('[data-testid="model-download-ggml-small"]').catch(() => null),
    );
    await session.clickElement(button);
    const percents = new Set();
    await until(
      'the model in use',
      async () => {
        const seen = await session.execute(`
          const bar = document.querySelector('[data-testid="model-progress-ggml-small"]');
          return { percent: bar ? Number(bar.dataset.percent) : null, inUse: !!document.querySelector('[data-testid="model-in-use-ggml-small"]') };`);
        if (seen.percent !== null) percents.add(seen.percent);
        return seen.inUse;
      },
      60000,
    );
    const grown = [...percents].filter((p) => p > 0 && p < 100);
    assert.ok(grown.length >= 2, `the bar grew: ${[...percents].join(', ')}`);
    assert.equal(await session.execute(`return document.querySelector('[data-testid="model-in-use-ggml-small"]').disabled`), true);
    assert.equal(service.countOf('download_models'), 1);
  });

  it('may not fetch by itself: "plugin:http|fetch" is refused by the window\u2019s permission set', async () => {
    await inSetting();
    assert.deepEqual(await invokeCommand(session, 'plugin:http|fetch', { clientConfig: { method: 'GET', url: service.baseUrl + '/identities' } }), {
      error: 'Command plugin:http|fetch not allowed by ACL',
    });
    await sleep(100);
  });

  it('shows every page in English and Chinese (screenshots in test-results)', async () => {
    await inSetting();
    const out = join(buildDir, 'test-results');
    mkdirSync(out, { recursive: true });
    const titles = {
      en: ['General', 'Shortcuts', 'Transcripts & Summaries', 'AI Models', 'Template Settings', 'Edit Template', 'About', 'My Account'],
      zh: ['通用', '快捷键', '转写与总结', 'AI 模型', '模板设置', '编辑模板', '关于', '我的账户'],
    };
    const pages = ['foundation', 'shortcut', 'whole', 'aimodel', 'callword', 'callword-templet/1', 'about', 'subscribe/account'];
    // What a page shows once main-page has answered, beyond its title.
    const loaded = {
      whole: `return !!document.querySelector('[data-testid="whole-transcription-model"] .ant-select-content-has-value')`,
      callword: `return !!document.querySelector('[data-testid="template-row-1"]') && !document.querySelector('.ant-spin-spinning')`,
      'callword-templet/1': `return !!document.querySelector('[data-testid="template-name"]')?.value && !document.querySelector('.ant-spin-spinning')`,
    };
    for (const lang of ['en', 'zh']) {
      await session.executeAsync(`await window.__tavroAutomation.ports.preferences.chooseInterfaceLanguage(arguments[0]);`, [lang]);
      for (const [i, page] of pages.entries()) {
        await settingNavigate('/setting/' + page);
        await session.waitFor(`return document.querySelector('h1.tv-settings-page-title')?.textContent === arguments[0]`, { args: [titles[lang][i]] });
        if (loaded[page]) await session.waitFor(loaded[page]);
        await sleep(400);
        writeFileSync(join(out, `settings-${page.replaceAll('/', '-')}-${lang}.png`), await session.screenshot());
      }
    }
    // main-page followed the language.
    await inMain();
    await session.waitFor(`return window.__tavroAutomation.getState().setter.languageType === 'zh'`);
  });
});
