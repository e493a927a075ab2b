// The account as a user meets it, in an English and in a Chinese desktop
// session: signing in by an e-mail code from the settings window's account
// entry, a restart that keeps the user signed in with the session's token
// in the keyring and nowhere else, logging out while a local transcription
// runs (the dialog warns that it is still processing), and deleting the
// account after signing in again.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { seedModel } from '../recording-world.mjs';
import { programWithEngineSwitchesPath, until } from '../webdriver.mjs';
import { LANGUAGES, journey } from './world.mjs';

const world = journey('account');

const TEXT = {
  en: {
    signIn: 'Sign in',
    busyTitle: "One moment \u2014 we're still processing your transcription",
    deleted: 'Account deleted',
    english: 'English',
  },
  zh: {
    signIn: '\u767b\u5f55',
    busyTitle: '\u8bf7\u7a0d\u7b49\u2014\u2014\u8f6c\u5199\u4ecd\u5728\u5904\u7406\u4e2d',
    deleted: '\u8d26\u6237\u5df2\u6ce8\u9500',
    english: '\u82f1\u8bed',
  },
};

// The engine build that reads its test switches, its runs held three minutes:
// a local transcription stays running while the user logs out.
const START = { program: programWithEngineSwitchesPath, extraEnv: { VANTOR_TEST_RUN_DELAY_MS: '180000' } };

const accountEntry = () => world.session.execute(`return document.querySelector('[data-testid="setting-account-entry"]')?.innerText.trim() ?? null`);

// Every file under the home that holds `text`, the keyring's own folder
// being elsewhere.
const filesHolding = (text) => {
  try {
    return execFileSync('grep', ['-rlF', '--', text, world.home.path], { encoding: 'utf8' }).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

// Signs in from the settings window's account entry by an e-mail code.
async function signInByEmail(email, shots) {
  await world.openSettings();
  await world.click('[data-testid="setting-account-entry"]');
  await world.waitFor(`return !!document.querySelector('[data-testid="login-step-method"]')`);
  if (shots) await world.shot('sign-in-methods');
  await world.click('[data-testid="login-email"]');
  await world.waitFor(`return !!document.querySelector('[data-testid="login-step-email"]')`);
  await world.type('[data-testid="login-code-form"] [data-testid="code-form-email"]', email);
  await world.click('[data-testid="login-code-form"] [data-testid="code-form-send"]');
  const code = await until('the e-mail code', () => world.service.emailCode(email, 'sign_in'), 15000);
  await world.type('[data-testid="login-code-form"] [data-testid="code-form-code"]', code);
  if (shots) await world.shot('sign-in-email-code');
  await world.click('[data-testid="login-code-form"] [data-testid="code-form-submit"]');
  await world.waitFor(`return !document.querySelector('[data-testid="login-modal"]')?.getClientRects().length`, { timeoutMs: 20000 });
  await world.waitFor(`return document.querySelector('[data-testid="setting-account-entry"]')?.innerText.trim() !== arguments[0]`, { args: [TEXT[world.lang].signIn] });
}

// The settings window's account page, reached by its sidebar entry.
async function accountPage() {
  await world.openSettings();
  await world.click('[data-testid="setting-account-entry"]');
  await world.waitFor(`return !!document.querySelector('[data-testid="account-logout"]')`);
}

for (const lang of LANGUAGES) {
  describe(`the account in a ${lang} desktop`, { timeout: 300_000 }, () => {
    const email = `journey.${lang}@example.test`;
    let token;

    it('signs in by an e-mail code: the session goes to the keyring, not to local storage', async () => {
      await world.start({ fresh: true, lang, seed: seedModel, ...START });
      await world.finishGuide();
      await world.openSettings();
      assert.equal(await accountEntry(), TEXT[lang].signIn);
      await signInByEmail(email, true);
      await world.shot('signed-in');
      const stored = JSON.parse(world.keyringSession() || '{}');
      token = stored.accessToken;
      assert.ok(token, 'the keyring holds the session');
      assert.equal(stored.baseUrl, world.service.baseUrl);
    });

    it('a restart keeps the user signed in; the token is in the keyring only', async () => {
      assert.ok(token, 'signed in before');
      const verifiedBefore = world.service.countOf('identities');
      await world.start({ lang, ...START });
      await accountPage();
      const name = await world.session.execute(`return document.querySelector('[data-testid="account-name"]')?.innerText ?? ''`);
      assert.ok(name.length > 0, 'the account page names the user');
      const methods = await world.session.execute(`return document.querySelector('[data-testid="account-method-email"]')?.innerText ?? ''`);
      const [local, domain] = email.split('@');
      assert.ok(methods.includes(`${local.slice(0, 2)}***${local.at(-1)}@${domain}`), `the e-mail row shows the masked address: ${methods}`);
      await world.shot('account-after-restart');
      // The restore asked the service about the stored session.
      assert.ok(world.service.countOf('identities') > verifiedBefore, 'the stored session was verified');
      assert.equal(JSON.parse(world.keyringSession()).accessToken, token);
      // WebKit writes local storage behind the page's back: let it.
      await until('local storage on disk', () => world.localStorageOnDisk().length > 0, 15000);
      assert.deepEqual(world.localStorageOnDisk().filter((r) => r.value.includes(token)), []);
      assert.deepEqual(filesHolding(token), [], 'no file of the program holds the token');
    });

    it('logging out while a local transcription runs warns that it is still processing', async () => {
      await world.inMain();
      await world.click('[data-testid="file-card"]');
      await world.tab('transcript');
      await world.click('[data-control="recording-settings"]');
      await world.click('[data-testid="recording-settings-dialog"] button', lang === 'en' ? 'Transcribe Again' : '\u91cd\u65b0\u8f6c\u5199');
      // The audio language is named in the interface's language.
      await world.waitFor(
        `return [...document.querySelectorAll('.ant-modal-wrap:not([style*="display: none"]) .ant-select')].at(-1)?.innerText.trim() === arguments[0]`,
        { args: [TEXT[lang].english] },
      );
      await world.shot('transcribe-again');
      await world.click('.ant-modal-wrap:not([style*="display: none"]) .ant-modal-footer .ant-btn-primary');
      const fileId = world.sql(`SELECT id FROM files`)[0].id;
      await until('the local transcription to run', () => world.sql(`SELECT status FROM transcription_tasks WHERE fileId = ${fileId} AND mode = 'local' AND status = 'transcribing'`).length > 0, 30000);
      await world.shot('transcribing');

      const logouts = world.service.countOf('logout');
      await accountPage();
      // The warning is about a run that still goes on, not one that ended early.
      const [task] = world.sql(`SELECT status, errorCode FROM transcription_tasks WHERE fileId = ${fileId} ORDER BY updatedAt DESC LIMIT 1`);
      assert.equal(task.status, 'transcribing', `the local transcription still runs: ${JSON.stringify(task)}`);
      await world.click('[data-testid="account-logout"]');
      await world.waitForValue(`return document.querySelector('[data-testid="account-leave-dialog"] .ant-modal-title')?.innerText ?? null`, TEXT[lang].busyTitle);
      await world.shot('log-out-while-transcribing');
      await world.click('[data-testid="account-leave-ok"]');
      await world.waitFor(`return document.querySelector('[data-testid="setting-account-entry"]')?.innerText.trim() === arguments[0]`, { args: [TEXT[lang].signIn], timeoutMs: 20000 });
      await until('the keyring item to go', () => world.keyringSession() === '', 15000);
      assert.equal(world.service.countOf('logout'), logouts + 1);
      await world.shot('logged-out');
    });

    it('deletes the account after signing in again', async () => {
      await signInByEmail(email, false);
      const deletions = world.service.countOf('delete_user');
      await accountPage();
      await world.click('[data-testid="account-delete"]');
      await world.waitFor(`return !!document.querySelector('[data-testid="account-leave-text"]')?.getClientRects().length`);
      await world.shot('delete-account');
      await world.click('[data-testid="account-leave-ok"]');
      await world.waitForText(TEXT[lang].deleted, 20000);
      await world.shot('account-deleted');
      assert.equal(world.service.countOf('delete_user'), deletions + 1);
      await world.waitFor(`return document.querySelector('[data-testid="setting-account-entry"]')?.innerText.trim() === arguments[0]`, { args: [TEXT[lang].signIn], timeoutMs: 20000 });
      await until('the keyring item to go', () => world.keyringSession() === '', 15000);
      await world.stop();
    });
  });
}
