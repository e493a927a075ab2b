// A first start as a new user meets it, in an English and in a Chinese
// desktop session: an empty data folder, the sample recording alone in the
// library with the onboarding cues leading, one at a time and in order, from
// its card to "Transcribe Now", the "AI Summary" tab and "Summarize now"; its
// transcript and its summary; then a second start on the same data folder
// shows the same library, the sample an ordinary file.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { LANGUAGES, journey } from './world.mjs';

const world = journey('first-start');

// The tab titles a user reads.
const TABS = {
  en: ['AI Summary', 'Transcript'],
  zh: ['\u667a\u80fd\u603b\u7ed3', '\u8f6c\u5199'],
};

// The cues on screen now: the card's pointing hand, the hand beside
// "Transcribe Now" or "Summarize now", the mark on the summary tab.
const cues = () =>
  world.session.execute(`
    const shown = (css) => [...document.querySelectorAll(css)].some((e) => e.getClientRects().length > 0);
    const near = (button) => shown('.detail-guide-target:has([data-control="' + button + '"]) .detail-guide-hand');
    return [
      shown('.library-guide-hand') && 'card',
      near('transcribe-now') && 'transcribe-now',
      shown('[data-testid="summary-tab-cue"]') && 'summary-tab',
      near('summarize-now') && 'summarize-now',
    ].filter(Boolean);`);

// Waits until exactly `expected` cues show, and answers them.
const cuesBecome = async (expected) => {
  let last;
  const deadline = Date.now() + 30000;
  for (;;) {
    last = await cues();
    if (JSON.stringify(last) === JSON.stringify(expected)) return last;
    if (Date.now() > deadline) assert.deepEqual(last, expected, 'the cues on screen');
    await new Promise((r) => setTimeout(r, 100));
  }
};

// Whether the cue's hand beside the button leaves its label readable: the
// hand's box and the box of the label's text do not meet.
const handClearOfLabel = (button) =>
  world.session.execute(
    `const target = document.querySelector('.detail-guide-target:has([data-control="' + arguments[0] + '"])');
     const hand = target.querySelector('.detail-guide-hand').getBoundingClientRect();
     const range = document.createRange();
     range.selectNodeContents(target.querySelector('[data-control="' + arguments[0] + '"]'));
     const text = range.getBoundingClientRect();
     return hand.right <= text.left || hand.left >= text.right || hand.bottom <= text.top || hand.top >= text.bottom
       || { hand: [hand.left, hand.top, hand.right, hand.bottom], label: [text.left, text.top, text.right, text.bottom] };`,
    [button],
  );

// The window's close button, the last of the title bar's buttons.
const CLOSE_BUTTON = '[data-testid="window-title-bar"] > div:last-child > button:last-child';
// The ink of the close mark in each desktop's first screenshot.
const closeInk = {};

const cardCount = () => world.session.execute(`return document.querySelectorAll('[data-testid="file-card"]').length`);
const segmentCount = () => world.session.execute(`return document.querySelectorAll('[data-testid="segment"]').length`);
const summaryText = () => world.session.execute(`return (document.querySelector('.detail-summary-viewer')?.innerText ?? '').trim()`);

for (const lang of LANGUAGES) {
  describe(`the first start in a ${lang} desktop`, { timeout: 300_000 }, () => {
    let sample;
    let transcript;
    let summary;

    it('leads from the sample card to its transcript and its summary, one cue at a time', async () => {
      await world.start({ fresh: true, lang });
      await world.waitFor(`return document.querySelectorAll('[data-testid="file-card"]').length === 1`, { timeoutMs: 30000 });
      // Only the sample: one row, the guide's.
      const rows = world.sql(`SELECT id, title, isGuidePreset FROM files`);
      assert.equal(rows.length, 1, JSON.stringify(rows));
      assert.equal(rows[0].isGuidePreset, 1);
      sample = rows[0];
      await cuesBecome(['card']);
      await world.waitFor(`return !!document.querySelector('[data-testid="guide-blocking-layer"]')`);
      const library = await world.shot('library-with-sample');
      // The close mark looks the same in either desktop's fonts.
      closeInk[lang] = world.inkOf(library, await world.rectOf(CLOSE_BUTTON));
      assert.ok(closeInk[lang] > 0.005, `the close mark shows: ${closeInk[lang]}`);
      if (closeInk.en && lang !== 'en') {
        const ratio = closeInk[lang] / closeInk.en;
        assert.ok(ratio > 0.8 && ratio < 1.25, `the close mark's ink in ${lang} against English: ${ratio.toFixed(2)}`);
      }
      // Everything but the card is behind the blocking layer.
      await assert.rejects(world.session.clickElement(await world.element('[data-control="open-settings"]')), /intercepted|not interactable/i);
      assert.equal((await world.session.windowHandles()).length, 1, 'no settings window opened');

      await world.click('[data-testid="file-card"]');
      await world.waitFor(`return location.hash === '#/home/detail/' + arguments[0]`, { args: [sample.id] });
      await cuesBecome(['transcribe-now']);
      assert.equal(await handClearOfLabel('transcribe-now'), true, 'the hand leaves "Transcribe Now" readable');
      assert.deepEqual(await world.session.execute(`return [...document.querySelectorAll('[role="tab"][data-tab-key]')].map((t) => t.innerText.trim())`), TABS[lang]);
      await world.shot('detail-transcribe-now');
      await world.waitFor(`return !document.querySelector('[data-control="transcribe-now"]')?.disabled`);
      await world.click('[data-control="transcribe-now"]');
      await world.waitFor(`return document.querySelectorAll('[data-testid="segment"]').length > 0`, { timeoutMs: 60000 });
      transcript = await world.session.execute(`return [...document.querySelectorAll('[data-testid="segment"] .detail-segment-text')].map((e) => e.textContent)`);
      assert.ok(transcript.length >= 10, `the sample's transcript: ${transcript.length} segments`);
      await cuesBecome(['summary-tab']);
      await world.waitFor(`return !!document.querySelector('[data-testid="detail-guide-block"]')`);
      await world.shot('transcript-summary-tab-cue');

      await world.tab('summary');
      await cuesBecome(['summarize-now']);
      assert.equal(await handClearOfLabel('summarize-now'), true, 'the hand leaves "Summarize now" readable');
      await world.shot('summary-summarize-now');
      await world.click('[data-control="summarize-now"]');
      await world.waitFor(`return (document.querySelector('.detail-summary-viewer')?.innerText ?? '').trim().length > 20`, { timeoutMs: 60000 });
      summary = await summaryText();
      await cuesBecome([]);
      assert.equal(await world.session.execute(`return document.querySelectorAll('[data-testid="detail-guide-block"], [data-testid="guide-blocking-layer"]').length`), 0);
      await world.shot('summary');

      // Kept where a second start reads them.
      const [result] = world.sql(`SELECT segmentsJson FROM transcription_results WHERE fileId = ${sample.id}`);
      assert.equal(JSON.parse(result.segmentsJson).length, transcript.length);
      assert.equal(world.sql(`SELECT count(*) AS n FROM summary_results WHERE fileId = ${sample.id}`)[0].n, 1);
      // The rest of the page answers clicks now: the settings window opens.
      await world.openSettings();
      await world.shot('settings-after-the-guide');
      await world.inMain();
    });

    it('a second start on the same data folder shows the same library', async () => {
      assert.ok(sample, 'the first start ran');
      await world.start({ lang });
      await world.waitFor(`return document.querySelectorAll('[data-testid="file-card"]').length >= 1`, { timeoutMs: 30000 });
      assert.equal(await cardCount(), 1);
      assert.deepEqual(world.sql(`SELECT id, title, isGuidePreset FROM files`), [sample]);
      const title = await world.session.execute(`return document.querySelector('[data-testid="file-card"]').innerText`);
      assert.ok(title.includes(sample.title), `the card shows "${sample.title}": ${title}`);
      assert.deepEqual(await cues(), []);
      assert.equal(await world.session.execute(`return !!document.querySelector('[data-testid="guide-blocking-layer"]')`), false);
      await world.shot('second-start-library');

      await world.click('[data-testid="file-card"]');
      await world.tab('transcript');
      await world.waitFor(`return document.querySelectorAll('[data-testid="segment"]').length === arguments[0]`, { args: [transcript.length] });
      assert.deepEqual(
        await world.session.execute(`return [...document.querySelectorAll('[data-testid="segment"] .detail-segment-text')].map((e) => e.textContent)`),
        transcript,
      );
      assert.equal(await segmentCount(), transcript.length);
      await world.shot('second-start-transcript');
      await world.tab('summary');
      await world.waitFor(`return (document.querySelector('.detail-summary-viewer')?.innerText ?? '').trim().length > 20`);
      assert.equal(await summaryText(), summary);
      await world.shot('second-start-summary');
      assert.deepEqual(await cues(), []);
      await world.stop();
    });
  });
}
