// A meeting, as a person has it with the program: a two-voice conversation
// plays through the computer's speakers while the microphone hears a hum;
// they record it with system audio, end it, read the transcript with its
// two speakers, name the second one, sign in and get a summary, export the
// transcript to Word and the summary to Markdown, and find a sentence of it
// again by the library's search. Then the same screens in Chinese.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { recordingWorld, rmsDb } from '../recording-world.mjs';
import { buildDir } from '../webdriver.mjs';
import { exportThroughDialogs, readDocx, signInByEmail } from './meeting-steps.mjs';
import { Keys, User, assetPath, conversation, openSample, photographedOnFailure, playing, tone } from './meeting-world.mjs';
import { journey } from './world.mjs';

const MODEL = 'ggml-small';
const EMAIL = 'meeting.user@example.test';

const LINES = [
  [0, 'Good morning Alice, thank you for joining the planning meeting today.'],
  [1, 'Good morning. I brought the numbers from the sales team.'],
  [0, 'Great. Let us start with the budget for the new office.'],
  [1, 'The contractor sent the final estimate on Monday afternoon.'],
  [0, 'Is the price lower than the first offer they made in March?'],
  [1, 'Yes, it is about ten percent lower, but the windows cost more.'],
  [0, 'Then we should ask them to choose cheaper windows for the second floor.'],
  [1, 'I will call them tomorrow morning and ask for a new price.'],
  [0, 'Next, we need to hire two more engineers before the summer.'],
  [1, 'I have already talked to three people who want the job.'],
  [0, 'Good. Please send me their names and their phone numbers.'],
  [1, 'I will send them to you by email this evening.'],
  [0, 'What about the training for the new support staff?'],
  [1, 'The training starts on the first day of next month.'],
  [0, 'Who is going to teach the first week of the course?'],
  [1, 'Our team leader will teach it, and I will help her.'],
  [0, 'That sounds like a good plan for the whole team.'],
  [1, 'We also have to move the servers to the new building.'],
  [0, 'Can we do that during the weekend, when nobody is working?'],
  [1, 'Yes, the weekend is the best time to move them.'],
  [0, 'Let us meet again next Tuesday to check the progress.'],
  [1, 'Tuesday works for me. I will book the small meeting room.'],
  [0, 'Thank you Alice. That is all for today.'],
  [1, 'Thank you, have a nice day.'],
];

// The English speech model (Debian's pocketsphinx model, as the engine's
// build installs its manifest) downloaded as the first model of the
// catalogue.
const seedSpeechModel = (dataDir) => {
  const dir = join(dataDir, 'models', 'transcription', MODEL);
  mkdirSync(dir, { recursive: true });
  cpSync(join(buildDir, 'bin', 'plugins', 'vantor', 'vantor-linux-x64-sdk-release', 'models', 'pocketsphinx-en-us.bin'), join(dir, `${MODEL}.bin`));
};

// The summary the fake service writes: a heading, the people the prompt's
// transcript names, and one line of it.
const summaryOf = (_system, user) => {
  const names = [...new Set([...user.matchAll(/\] (Speaker \d+|Alice): /g)].map((m) => m[1]))].sort();
  return ['# Planning meeting', '', '## People', '', ...names.map((n) => `- ${n}`), '', '## Next steps', '', '1. Call the contractor about the windows.'].join('\n');
};

const world = journey('meeting');

// What the recorder says, as a person reads it.
const RECORDER = {
  en: { confirm: 'App Audio Recording About to Start', start: 'Start Recording', both: 'Microphone + System Audio', later: 'Transcripts will be generated after recording stops' },
  zh: { confirm: '\u5373\u5c06\u5f00\u59cb\u5f55\u5236', start: '\u5f00\u59cb\u5f55\u5236', both: '\u9ea6\u514b\u98ce+\u7cfb\u7edf\u58f0\u97f3', later: '\u6587\u5b57\u8bb0\u5f55\u5c06\u5728\u505c\u6b62\u5f55\u5236\u540e\u751f\u6210' },
};

// Record, then add the computer's sound (keeping the microphone) in the
// recorder's settings, past the notice about other apps' audio. While the
// computer's sound is recorded the words wait for the end, and the panel
// says so.
async function recordWithTheComputersSound(user, lang) {
  const t = RECORDER[lang];
  await user.click('[data-control="record"]');
  await user.find('[data-region="recorder-panel"]');
  await user.click('[data-control="panel-settings"]');
  await user.click('[data-control="system-audio"]');
  await user.click('[data-control="microphone-too"]');
  await world.shot('recording-settings');
  await user.click('[data-control="sheet-confirm"]');
  await user.find('.ant-modal', { text: t.confirm, partial: true });
  await world.shot('app-audio-confirm');
  await user.click('.ant-modal button', { text: t.start });
  await user.see('system audio and the microphone', `return (document.querySelector('[data-region="recorder-panel"] .ant-select')?.innerText ?? '').includes(arguments[0])`, { args: [t.both] });
  await user.see('the note on live words', `return document.querySelector('[data-region="recorder-panel"]').innerText.includes(arguments[0])`, { args: [t.later] });
}

describe('journey: a meeting recorded with system audio', { timeout: 900_000 }, () => {
  // The microphone (tavro_rec_mic) and the computer's speakers (tavro_rec_out, the default sink).
  const sinks = recordingWorld();
  let finished;

  it('records, transcribes two speakers, names one, summarises, exports and finds the meeting (en)', async () => {
    world.service.summaryText = summaryOf;
    const talk = conversation(join(sinks.work, 'meeting.wav'), LINES);
    // The microphone hears a mains hum, well under the voices.
    const hum = tone(join(sinks.work, 'hum.wav'), 60, Math.ceil(talk.seconds) + 30, 0.02);
    await world.start({ fresh: true, lang: 'en', seed: seedSpeechModel });
    const user = new User(world.session);
    await photographedOnFailure(world, async () => {
      await openSample(user);
      await world.shot('library');

      // Record, then add the computer's sound (and keep the microphone).
      const mic = playing('tavro_rec_mic', hum);
      await recordWithTheComputersSound(user, 'en');
      const meeting = playing('tavro_rec_out', talk.file);
      await world.shot('recording');
      const played = await meeting.done;
      assert.equal(played.code, 0, 'the conversation played to its end');
      await user.click('[data-control="done"]');
      await mic.stop();

      // The new card opens, transcribing, then its transcript.
      const row = await user.see('the meeting row', () => world.sql(`SELECT id, title, url, duration FROM files WHERE isGuidePreset = 0`)[0], { timeoutMs: 60000 });
      const audio = assetPath(row.url);
      assert.ok(row.duration >= talk.seconds - 2, `the recording is ${row.duration} s long`);
      assert.ok(rmsDb(audio, '50-70') > -60, 'the microphone\u2019s hum is in the recording');
      assert.ok(rmsDb(audio, '300-3000') > -40, 'the conversation is in the recording');
      await user.find(`[data-region="library"] [data-file-id="${row.id}"]`);
      await world.shot('transcribing');
      // Two minutes of speech take the English model a while on a busy machine.
      const heard = Date.now();
      await user.see('the transcript', `return document.querySelectorAll('[data-testid="segment"]').length > 3`, { timeoutMs: 420000 });
      console.log(`# the transcript came after ${Math.round((Date.now() - heard) / 1000)} s`);
      await world.shot('transcript');

      // Two speakers, the turns of each voice under one label.
      const labels = await user.texts('[data-testid="speaker-label"]');
      assert.deepEqual([...new Set(labels)].sort(), ['Speaker 1', 'Speaker 2'], `labels ${labels}`);
      const [result] = world.sql(`SELECT segmentsJson FROM transcription_results WHERE fileId = ${row.id}`);
      const segments = JSON.parse(result.segmentsJson);
      const agree = agreementWithTurns(segments, talk.turns);
      assert.ok(agree >= 0.8, `${Math.round(agree * 100)} % of the segments carry their voice's label`);

      // "Speaker 2" becomes "Alice" everywhere.
      const second = labels.filter((l) => l === 'Speaker 2').length;
      await user.click('[data-testid="speaker-label"]', { text: 'Speaker 2' });
      await user.find('[data-testid="speaker-panel"]');
      await world.shot('speaker-panel');
      await user.click('[data-testid="speaker-name"]');
      await user.press(['a'], Keys.control);
      await user.press([Keys.backspace]);
      await user.type('[data-testid="speaker-name"]', 'Alice');
      await user.click('[data-control="speaker-confirm"]');
      await user.see('Alice everywhere', `const l = [...document.querySelectorAll('[data-testid="speaker-label"]')].map((e) => e.innerText.trim());
        return !l.includes('Speaker 2') && l.filter((n) => n === 'Alice').length === ${second}`);
      await world.shot('renamed');

      // The summary, after signing in by e-mail from its offer.
      await world.tab('summary');
      await world.shot('summary-sign-in-offer');
      await signInByEmail(user, world.service, EMAIL, world);
      await user.click('[data-control="summarize-now"]', { timeoutMs: 5000 }).catch(() => {});
      await user.click('.ant-modal [data-control="regenerate-confirm"]', { timeoutMs: 5000 }).catch(() => {});
      await user.see('the summary', `return (document.querySelector('.detail-summary-viewer')?.innerText ?? '').includes('Next steps')`, { timeoutMs: 60000 });
      await world.shot('summary');
      const asked = world.service.aiRequests.filter((r) => r.kind === 'summary');
      assert.equal(asked.length, 1);
      // The transcript's lines in the prompt, "[mm:ss] name: words", carry the new name.
      assert.match(asked[0].user, /\] Alice: /, 'the summary was asked with the new name');
      assert.doesNotMatch(asked[0].user, /\] Speaker 2: /);
      assert.match(await user.text('.detail-summary-viewer'), /Alice/);

      // The transcript to Word, the summary to Markdown.
      const word = join(sinks.work, 'meeting transcript.docx');
      await exportThroughDialogs(user, world, { kind: 'Transcript', format: 'Microsoft Word', target: word, step: 'export-word' });
      const paragraphs = readDocx(word).map((p) => p.text).join('\n');
      assert.match(paragraphs, /Alice/);
      assert.doesNotMatch(paragraphs, /Speaker 2/);
      assert.ok(segments.slice(0, 3).every((s) => paragraphs.includes(s.text.trim())), 'the Word file holds the transcript');
      const markdown = join(sinks.work, 'meeting summary.md');
      await exportThroughDialogs(user, world, { kind: 'AI Summary', format: 'Markdown', target: markdown, step: 'export-markdown' });
      const md = readFileSync(markdown, 'utf8');
      assert.match(md, /^# Planning meeting/m);
      assert.match(md, /- Alice/);

      // A sentence of the transcript finds the meeting.
      const sentence = longestText(segments);
      await user.type('[data-testid="search-box"] input, input[data-testid="search-box"]', sentence);
      await user.see('the search result', `return document.querySelectorAll('[data-region="library"] mark').length > 0`);
      await world.shot('search');
      finished = { sentence, fileId: row.id };
    });
  });

  // The finished meeting's screens again in a Chinese desktop session, on
  // the same data folder (and session).
  it('shows the meeting, its speakers, summary, export, search and recorder in Chinese', async (t) => {
    if (!finished) return t.skip('the English journey did not finish');
    await world.start({ lang: 'zh' });
    const user = new User(world.session);
    await photographedOnFailure(world, async () => {
      await user.click(`[data-region="library"] [data-file-id="${finished.fileId}"]`);
      await world.tab('transcript');
      await user.see('the transcript', `return document.querySelectorAll('[data-testid="segment"]').length > 3`, { timeoutMs: 30000 });
      await world.shot('transcript');
      await user.click('[data-testid="speaker-label"]', { text: 'Alice' });
      await user.find('[data-testid="speaker-panel"]');
      await world.shot('speaker-panel');
      await user.press([Keys.escape]);
      await world.tab('summary');
      await user.see('the summary', `return (document.querySelector('.detail-summary-viewer')?.innerText ?? '').includes('Alice')`);
      await world.shot('summary');
      await user.click('[data-control="recording-settings"]');
      await user.click('.ant-modal button', { text: '\u5bfc\u51fa' });
      await user.find('[data-testid="export-dialog"]');
      await world.shot('export-word');
      await user.click('.ant-modal-wrap:has([data-testid="export-dialog"]) .ant-modal-close');
      await user.type('[data-testid="search-box"] input, input[data-testid="search-box"]', finished.sentence);
      await user.see('the search result', `return document.querySelectorAll('[data-region="library"] mark').length > 0`);
      await world.shot('search');
      // The recorder with the computer's sound, then cancelled.
      await recordWithTheComputersSound(user, 'zh');
      await world.shot('recording');
      await user.click('[data-control="cancel"]');
      await user.see('the recorder closed', `return !document.querySelector('[data-region="recorder-panel"]')`, { timeoutMs: 30000 });
    });
  });
});

// The share of segments whose speaker is that of the turn they lie in,
// under the better of the two ways of pairing labels with voices. The
// conversation began some seconds into the recording: its turns are moved
// by the offset, near the first segment's start, at which the most segment
// middles fall inside a turn.
function agreementWithTurns(segments, turns) {
  const voiceAt = (t, offset) => turns.find((turn) => t >= turn.start + offset - 0.3 && t <= turn.end + offset + 0.3)?.speaker;
  const middles = segments.map((s) => (s.start + s.end) / 2);
  let best = { inside: -1, offset: 0 };
  for (let step = -30; step <= 30; step += 1) {
    const offset = segments[0].start - turns[0].start + step / 10;
    const inside = middles.filter((m) => voiceAt(m, offset) !== undefined).length;
    if (inside > best.inside) best = { inside, offset };
  }
  const pairs = segments.map((s, i) => [s.speaker, voiceAt(middles[i], best.offset)]).filter(([, v]) => v !== undefined);
  const same = pairs.filter(([a, b]) => a === b).length;
  return Math.max(same, pairs.length - same) / Math.max(1, segments.length);
}

// The longest segment's text, cut to its first six words.
function longestText(segments) {
  const text = segments.map((s) => s.text.trim()).sort((a, b) => b.length - a.length)[0];
  return text.split(/\s+/).slice(0, 6).join(' ');
}
