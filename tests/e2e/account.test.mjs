// The account in the real program under Xvfb, against the fake account
// service and the fake Google provider on 127.0.0.1: e-mail sign-in through
// the automation handle's auth port, the session kept in the keyring that
// with-services.sh runs (secret-tool reads it back), restore after a
// restart (verified, deferred with the service stopped, deferred at the
// deadline with a held reply), the move of an earlier local-storage record,
// the settings window refused the keyring, Google sign-in through the
// loopback listener and a browser stand-in, and the update flow with a
// signed and a badly signed package.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startAccountService } from '../fakes/account-service.mjs';
import { startOAuthProvider } from '../fakes/oauth-provider.mjs';
import { invokeCommand, makeHome, pointHomeAtFakes, signUpdate, startProgram, until, waitForPageReady } from './webdriver.mjs';

process.env.NO_PROXY = '*';
process.env.no_proxy = '*';

const APP_ID = 'com.brantoric.tavrodesktop';
const ITEM = 'tavro.auth.session.v2';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The session's item as the desktop's own tool finds it, or ''.
function keyringItem(dataHome) {
  try {
    return execFileSync(
      'secret-tool',
      ['lookup', 'application', APP_ID, 'data-folder', join(dataHome, APP_ID), 'item', ITEM],
      { encoding: 'utf8' },
    ).trim();
  } catch {
    return '';
  }
}
// Waits until the web view has written the local-storage key to its file
// (WebKit writes local storage behind the page's back).
async function localStorageOnDisk(dataHome, key) {
  const file = join(dataHome, APP_ID, 'webview', 'localstorage', 'karvo_localhost_0.localstorage');
  const deadline = Date.now() + 15_000;
  for (;;) {
    try {
      const count = execFileSync('sqlite3', [file, `SELECT count(*) FROM ItemTable WHERE key = '${key}'`], { encoding: 'utf8' });
      if (count.trim() === '1') return;
    } catch {}
    if (Date.now() > deadline) throw new Error('local storage did not reach ' + file);
    await sleep(50);
  }
}
function clearKeyringItem(dataHome) {
  execFileSync('secret-tool', ['clear', 'application', APP_ID, 'data-folder', join(dataHome, APP_ID), 'item', ITEM]);
}

// Folders that outlive one run of the program: its data and configuration,
// the service settings pointing at the fakes, and a browser stand-in as the
// desktop's handler of http links.
function persistentHome(account, google) {
  const root = makeHome();
  const data = join(root, 'data');
  const pointed = pointHomeAtFakes(root, account, google, { clientId: 'tavro-e2e.apps.test', clientSecret: 'e2e-client-secret' });
  const browserLog = pointed.browserLog;
  const env = { ...pointed.env, XDG_DATA_HOME: data, XDG_CONFIG_HOME: join(root, 'config') };
  return { root, data, env, browserLog, remove: () => rmSync(root, { recursive: true, force: true }) };
}

const auth = (session, op, ...args) =>
  session.executeAsync(`return await window.__tavroAutomation.ports.authCommands[arguments[0]](...arguments[1]);`, [op, args]);
const authState = (session) => session.execute(`return window.__tavroAutomation.getState().auth;`);

describe('the account in the program', () => {
  let account;
  let google;
  let home;
  let program;
  let session;
  const email = 'e2e.user@example.test';

  const launch = async () => {
    await program?.stop();
    program = await startProgram({ extraEnv: home.env });
    session = program.session;
  };

  before(async () => {
    account = await startAccountService();
    google = await startOAuthProvider({ clientId: 'tavro-e2e.apps.test', clientSecret: 'e2e-client-secret' });
    home = persistentHome(account, google);
  });
  after(async () => {
    await program?.stop();
    await account?.close();
    await google?.close();
    if (home) {
      try {
        clearKeyringItem(home.data);
      } catch {}
      home.remove();
    }
  });

  it('signs in by e-mail: the record is in the keyring, no token in local storage', async () => {
    await launch();
    await waitForPageReady(session);
    assert.deepEqual(await auth(session, 'sendEmailCode', { email, scene: 'sign_in' }), { ok: true, data: { expireSeconds: 300 } });
    const signedIn = await auth(session, 'signIn', { provider: 'email', email, emailCode: account.emailCode(email) });
    assert.equal(signedIn.ok, true, JSON.stringify(signedIn));
    const token = signedIn.data.session.accessToken;
    const stored = JSON.parse(keyringItem(home.data));
    assert.equal(stored.accessToken, token);
    assert.equal(stored.baseUrl, account.baseUrl);
    const local = await session.execute(`return JSON.stringify({ ...localStorage });`);
    assert.ok(!local.includes(token), 'no token in local storage');
    await session.waitFor(`return window.__tavroAutomation.getState().auth.email === arguments[0];`, { args: [email] });
    assert.ok(!program.logText().includes(token), 'no token in the log');
  });

  it('a restart verifies the stored session with the service', async () => {
    await launch();
    await waitForPageReady(session);
    const state = await session.waitFor(`const a = window.__tavroAutomation.getState().auth; return a.email ? a : null;`);
    assert.equal(state.status, 'authenticated');
    assert.equal(state.email, email);
  });

  it('with the service stopped, the session is kept provisionally (deferred)', async () => {
    await account.stop();
    try {
      await launch();
      await waitForPageReady(session);
      const state = await session.waitFor(`const a = window.__tavroAutomation.getState().auth; return a.status === 'authenticated' ? a : null;`);
      assert.equal(state.email, '', 'deferred: the e-mail is not confirmed');
      assert.notEqual(keyringItem(home.data), '', 'the record stays');
    } finally {
      await account.start();
    }
  });

  it('a held reply lets the routes show at the restore deadline', async () => {
    account.script('identities', 'hold');
    await launch();
    const deadline = Date.now() + 30_000;
    while (account.heldCount() === 0 && Date.now() < deadline) await sleep(20);
    assert.equal(account.heldCount(), 1, 'the restore request is held');
    const heldAt = Date.now();
    await session.timeouts({ script: 30000 });
    await session.waitFor(
      `return !!document.querySelector('[data-page]') && !document.querySelector('[data-testid="loading-view"]')`,
      { timeoutMs: 20_000 },
    );
    const waited = Date.now() - heldAt;
    // The restore gives up at 15 s; the slack is for a loaded machine, and a
    // restore that waited on the held reply would never show the routes at all.
    assert.ok(waited <= 20_000, `the routes after ${waited} ms`);
    assert.equal((await authState(session)).email, '');
    account.releaseHeld();
  });

  it('an earlier local-storage record moves into the keyring', async () => {
    await launch();
    await waitForPageReady(session);
    const record = JSON.parse(keyringItem(home.data));
    delete record.baseUrl;
    await session.execute(`localStorage.setItem(arguments[0], arguments[1]);`, [ITEM, JSON.stringify(record)]);
    await localStorageOnDisk(home.data, ITEM);
    clearKeyringItem(home.data);
    assert.equal(keyringItem(home.data), '');
    await launch();
    await waitForPageReady(session);
    await session.waitFor(`return window.__tavroAutomation.getState().auth.email === arguments[0];`, { args: [email] });
    assert.equal(JSON.parse(keyringItem(home.data)).accessToken, record.accessToken);
    assert.equal(await session.execute(`return localStorage.getItem(arguments[0]);`, [ITEM]), null);
  });

  it('the settings window may not read the keyring, and reaches the session through main-page', async () => {
    await session.executeAsync(`await window.__tavroAutomation.openSettingWindow();`);
    const main = await session.windowHandle();
    let settings;
    const deadline = Date.now() + 15_000;
    while (!settings && Date.now() < deadline) {
      settings = (await session.windowHandles()).find((h) => h !== main);
      if (!settings) await sleep(50);
    }
    assert.ok(settings, 'the settings window opened');
    await session.switchToWindow(settings);
    await waitForPageReady(session);
    const refused = await invokeCommand(session, 'plugin:secret|get', {});
    assert.deepEqual(refused, { error: 'Command plugin:secret|get not allowed by ACL' });
    const view = await session.waitFor(`return window.__tavroAutomation.getState().auth.email || null;`);
    assert.equal(view, email);
    await session.switchToWindow(main);
  });

  it('Google sign-in goes through the listener, the provider and the browser', async () => {
    const acquired = await auth(session, 'acquireGoogleCredential');
    assert.equal(acquired.ok, true, JSON.stringify(acquired));
    assert.equal(acquired.data.providerEmail, google.email);
    assert.deepEqual(google.problems, []);
    // The browser writes the loopback page's status once it has read it,
    // which can be after the program took the callback.
    const browsed = await until('the browser to read the loopback page', () => /^(status|error) .*$/m.exec(readFileSync(home.browserLog, 'utf8'))?.[0]);
    assert.equal(browsed, 'status 200');
    const signedIn = await auth(session, 'signIn', acquired.data);
    assert.equal(signedIn.ok, true, JSON.stringify(signedIn));
    assert.equal(signedIn.data.session.provider, 'google');
    assert.ok(!program.logText().includes('e2e-client-secret'), 'the client secret reaches no log');
  });

  it('a callback with another state fails with "OAuth state mismatch"', async () => {
    google.nextAuthorization.push('wrong-state');
    const failed = await auth(session, 'acquireGoogleCredential');
    assert.deepEqual(failed, { ok: false, error: { errCode: 0, message: 'OAuth state mismatch', displayType: 'toast' } });
  });
});

describe('the update flow in the program', () => {
  let account;
  let home;
  let program;

  before(async () => {
    account = await startAccountService();
    home = persistentHome(account, { baseUrl: 'https://accounts.google.invalid' });
  });
  after(async () => {
    await program?.stop();
    await account?.close();
    home?.remove();
  });

  const updateState = (session) =>
    session.waitFor(
      `const s = window.__tavroAutomation.ports.appUpdate?.getAppUpdateState();
       return s && (s.status === 'readyToInstall' || s.status === 'failed') ? s : null;`,
      { timeoutMs: 30_000 },
    );

  it('downloads the signed package of a newer release and is ready to install it', async () => {
    const bytes = Buffer.from('tavro 9.1.0 package');
    account.release = { version: '9.1.0', notes: 'Faster', bytes, signature: signUpdate(bytes) };
    program = await startProgram({ extraEnv: home.env });
    await waitForPageReady(program.session);
    const state = await updateState(program.session);
    assert.equal(state.status, 'readyToInstall', JSON.stringify(state));
    assert.equal(state.version, '9.1.0');
    assert.equal(state.progress, 1);
    const manifest = account.requests.find((r) => r.path.startsWith('app_versions/karvo/update/'));
    assert.equal(manifest.path, 'app_versions/karvo/update/linux/x86_64/1.0.58');
    assert.match(manifest.headers['user-agent'], /^TavroDesktop\//);
  });

  it('a package whose signature does not match fails', async () => {
    await program?.stop();
    const bytes = Buffer.from('tavro 9.1.0 package');
    account.release = { version: '9.1.0', notes: 'Faster', bytes: Buffer.from('tampered'), signature: signUpdate(bytes) };
    program = await startProgram({ extraEnv: home.env });
    await waitForPageReady(program.session);
    const state = await updateState(program.session);
    assert.equal(state.status, 'failed', JSON.stringify(state));
    assert.ok(state.error, 'the failure has its text');
  });
});
