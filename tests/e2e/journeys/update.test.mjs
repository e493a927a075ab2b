// An update as a user meets it, in an English and in a Chinese desktop
// session, after the first start's walk through the sample: the account
// service offers a newer version signed with the build's key; the program
// downloads it quietly (the package arrives in chunks over a few seconds)
// and then shows the notice card; a click on the card installs it through
// the installer runner and the program ends. A package whose signature does
// not match shows no card, leaves the failure in the log, and the program
// goes on answering clicks.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { signUpdate, until } from '../webdriver.mjs';
import { LANGUAGES, journey } from './world.mjs';

const world = journey('update');
const runner = resolve('tests/fakes/installer_runner.sh');

const TEXT = {
  en: { title: 'Update ready, restart to install', notes: 'Faster start-up' },
  zh: { title: '\u66f4\u65b0\u5df2\u5c31\u7eea\uff0c\u91cd\u542f\u5373\u53ef\u5b89\u88c5', notes: '\u542f\u52a8\u66f4\u5feb' },
};

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const cardShown = () => world.session.execute(`return !!document.querySelector('[data-testid="update-notice"]')?.getClientRects().length`);

// The runner's report: its arguments and the files it found.
function readReport(file) {
  const lines = readFileSync(file, 'utf8').trimEnd().split('\n');
  return {
    args: lines.filter((l) => l.startsWith('arg ')).map((l) => l.slice(4)),
    files: lines.filter((l) => l.startsWith('file ')).map((l) => l.split(' ')[2]),
  };
}

for (const lang of LANGUAGES) {
  describe(`an update in a ${lang} desktop`, { timeout: 300_000 }, () => {
    // An NSIS installer as the runner gets it.
    const pkg = Buffer.concat([Buffer.from('MZ'), Buffer.alloc(384 * 1024, 7)]);

    it('downloads a newer signed version, shows the notice card and installs it through the runner', async () => {
      world.service.release = null;
      await world.start({ fresh: true, lang });
      await world.finishGuide();
      const tmp = join(world.work, `tmp-${lang}`);
      mkdirSync(tmp, { recursive: true });
      const report = join(world.work, `runner-${lang}`);
      world.service.release = {
        version: '9.1.0',
        notes: TEXT[lang].notes,
        bytes: pkg,
        signature: signUpdate(pkg),
        stream: { chunkBytes: 32 * 1024, pauseMs: 250 },
      };
      world.service.releaseSent.length = 0;
      await world.start({
        lang,
        watchExit: true,
        extraEnv: { TMPDIR: tmp, TAVRO_INSTALLER_RUNNER: runner, TAVRO_FAKE_RUNNER_REPORT: report },
      });
      // While the package comes, the library shows no card.
      await until('the download under way', () => world.service.releaseSent.length >= 3, 30000);
      assert.equal(await cardShown(), false, 'no card before the package is whole');
      await world.shot('downloading');
      await world.waitFor(`return !!document.querySelector('[data-testid="update-notice"]')?.getClientRects().length`, { timeoutMs: 60000 });
      const sent = world.service.releaseSent;
      assert.equal(sent.at(-1).bytes, pkg.length, 'the whole package was sent');
      assert.ok(sent.length >= pkg.length / (32 * 1024), `the package came in ${sent.length} chunks`);
      assert.ok(sent.every((s, i) => i === 0 || s.bytes > sent[i - 1].bytes), 'the download grew chunk by chunk');
      const card = await world.session.execute(`const c = document.querySelector('[data-testid="update-notice"]');
        return { title: c.querySelector('.library-update-title').innerText, body: c.querySelector('.library-update-body').innerText }`);
      assert.deepEqual(card, { title: TEXT[lang].title, body: `V9.1.0 ${TEXT[lang].notes}` });
      await world.shot('update-ready');

      // The program may end before WebDriver has answered the click.
      await world.click('[data-testid="update-notice"]').catch(() => {});
      assert.equal(await world.program.exitStatus(30000), 0, 'the program ends for the installer');
      await until('the runner report', () => existsSync(report), 15000);
      const folders = readdirSync(tmp);
      assert.equal(folders.length, 1, JSON.stringify(folders));
      const installer = join(tmp, folders[0], 'Tavro-9.1.0-installer.exe');
      const { args, files } = readReport(report);
      assert.deepEqual(args, [installer, '/P', '/R', '/UPDATE', '/ARGS', '--automation']);
      assert.deepEqual(files, [sha256(pkg)]);
      await world.stop();
    });

    it('a package whose signature does not match: no card, the failure in the log, the program keeps running', async () => {
      world.service.release = { version: '9.1.0', notes: TEXT[lang].notes, bytes: Buffer.from('tampered'), signature: signUpdate(pkg) };
      world.service.releaseSent.length = 0;
      await world.start({ lang });
      await until('the failed download in the log', () => /\[app-update\] background update failed message=.*signature/i.test(world.program.logText()), 30000);
      assert.equal(await cardShown(), false);
      await world.shot('bad-signature-no-card');
      // The program answers: the sample opens, the settings window opens.
      await world.click('[data-testid="file-card"]');
      await world.waitFor(`return location.hash.startsWith('#/home/detail/')`);
      await world.openSettings();
      await world.shot('still-running-settings');
      await world.inMain();
      assert.equal(await cardShown(), false);
      await world.stop();
    });
  });
}
