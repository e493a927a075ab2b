// Run by phone.test.mjs under `node --test` inside scripts/netns-run.sh: in
// an English and then a Chinese desktop session, the program (and the fake
// account service beside it, on this namespace's loopback) opens the
// Receive File dialog by clicks; the fake phone finds the desktop over mDNS
// from the phone's namespace and sends a voice memo of tone bursts; the
// dialog, the new card, the transcript's offer to sign in and, once signed
// in, the transcript are looked at and photographed.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { bursts, seedModel } from '../recording-world.mjs';
import { buildDir } from '../webdriver.mjs';
import { signInByEmail } from './meeting-steps.mjs';
import { User, assetPath, openSample, photographedOnFailure, run } from './meeting-world.mjs';
import { LANGUAGES, journey } from './world.mjs';

if (process.env.TAVRO_TEST_NETNS !== '1') throw new Error('refusing to run outside a test network namespace');
const [phonePid, , , , phoneAddress] = process.env.TAVRO_TEST_LINKS.split(' ')[0].split(',');

const TEXT = {
  en: { mobile: 'Import Recordings from Mobile', title: 'Receive File', started: 'Service started', received: 'File received', words: /alpha.*bravo.*delta/s },
  zh: { mobile: '\u4ece\u624b\u673a\u5bfc\u5165\u5f55\u97f3', title: '\u63a5\u6536\u6587\u4ef6', started: '\u670d\u52a1\u5df2\u542f\u52a8', received: '\u6587\u4ef6\u63a5\u6536\u6210\u529f', words: /\u4f60.*\u597d.*\u754c/s },
};

const world = journey('phone');

for (const lang of LANGUAGES) {
  describe(`a phone's voice memo in a ${lang} desktop`, { timeout: 240_000 }, () => {
    it('is found over mDNS, received, shown and transcribed', async () => {
      const t = TEXT[lang];
      await world.start({ fresh: true, lang, seed: seedModel });
      const user = new User(world.session);
      await photographedOnFailure(world, async () => {
        await openSample(user);
        await user.click('[data-control="add-menu"]');
        await user.click('.ant-dropdown-menu-item', { text: t.mobile });
        await user.find('.ant-modal-title', { text: t.title });
        await user.see('the receiver started', `return document.querySelector('[data-region="receive-status"]')?.dataset.status === 'started'`, { timeoutMs: 30000 });
        assert.equal(await user.text('[data-region="receive-status"] .ant-tag'), t.started);
        await world.shot('receive-dialog');

        // A voice memo of three tone bursts ("alpha bravo delta"), as AAC in M4A.
        const wav = bursts(join(world.work, `memo-${lang}.wav`), [250, 350, 550]);
        const memo = join(world.work, `memo-${lang}.m4a`);
        run('ffmpeg', ['-v', 'error', '-i', wav, '-c:a', 'aac', '-b:a', '96k', memo]);
        const seconds = Number(run('soxi', ['-D', wav]));
        const phone = spawnSync('nsenter', ['-t', phonePid, '-n', '--', join(buildDir, 'tests', 'fake_phone'), '--discover', phoneAddress,
          'Voice memo.m4a', `t-journey-${lang}`, memo, String(seconds)], { encoding: 'utf8', timeout: 60000 });
        assert.equal(phone.status, 0, phone.stderr);
        assert.match(phone.stderr, /^found 10\.77\.0\.1:8080$/m, 'the phone found the desktop over mDNS');
        assert.equal(phone.stdout.trim(), `{"status":"ready","transferId":"t-journey-${lang}"}`);

        await user.find('.ant-message-notice', { text: t.received, partial: true, timeoutMs: 30000 });
        await world.shot('received');
        const row = await user.see('the phone file row', () => world.sql(`SELECT id, title, url, duration FROM files WHERE isGuidePreset = 0`)[0], { timeoutMs: 30000 });
        assert.equal(row.title, 'Voice memo');
        assert.ok(assetPath(row.url).endsWith(`/audio/t-journey-${lang}-Voice memo.m4a`), row.url);
        assert.ok(Math.abs(row.duration - seconds) < 0.1, `the card's length is the phone's: ${row.duration}`);
        // The dialog closed: the new file is open and its card is in the list.
        await user.click('.ant-modal-close');
        await user.find(`[data-region="library"] [data-file-id="${row.id}"]`);
        await user.see('its detail', `return location.hash.endsWith('/home/detail/${row.id}')`);
        // Phone files wait for the person: signing in from the transcript's
        // offer goes on to transcribe this one.
        await user.find('[data-testid="transcript-idle"][data-offer="signIn"]');
        await world.shot('sign-in-offer');
        await signInByEmail(user, world.service, `phone.${lang}@example.test`);
        const words = await user.see('the transcript', `return [...document.querySelectorAll('[data-testid="segment"] .detail-segment-text')].map((e) => e.innerText).join(' ')`, { timeoutMs: 120000 });
        assert.match(words, t.words);
        assert.match(await user.text(`[data-region="library"] [data-file-id="${row.id}"]`), t.words, 'the card shows the words');
        await world.shot('transcript');
      });
      await world.stop();
    });
  });
}
