#!/usr/bin/env node
// Makes the guide's sample recording from one text (guide-preset-dialogue.txt):
// each turn spoken by espeak-ng in its speaker's voice, the turns laid out
// from 0.08 s to 89.33 s with even pauses between them, encoded by ffmpeg
// as MP3, and the transcript of the same layout: a JSON list of
// {speaker, start, end, text}. The outputs are committed; run this again
// only after changing the text.
//
// Usage: node web/scripts/make-guide-preset.mjs [output folder]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.argv[2] ?? join(here, '..', 'src', 'automation', 'guide-preset'));
const FIRST_START = 0.08;
const LAST_END = 89.33;
const SAMPLE_RATE = 22050;
const VOICES = { 0: 'en-us', 1: 'en-us+f3' };
const WORDS_PER_MINUTE = 150;
const MIN_PAUSE = 0.2;

const turns = readFileSync(join(here, 'guide-preset-dialogue.txt'), 'utf8')
  .split('\n')
  .filter((l) => l.trim() !== '' && !l.startsWith('#'))
  .map((line, i) => {
    const m = /^([01]):\s*(.+)$/.exec(line.trim());
    if (!m) throw new Error(`line ${i + 1} is not "speaker: text": ${line}`);
    return { speaker: Number(m[1]), text: m[2] };
  });
if (turns.length !== 20) throw new Error(`the dialogue has ${turns.length} turns, not 20`);

const work = mkdtempSync(join(tmpdir(), 'guide-preset-'));
try {
  const seconds = (file) => Number(execFileSync('soxi', ['-D', file], { encoding: 'utf8' }).trim());
  const pieces = turns.map((turn, i) => {
    const raw = join(work, `raw-${i}.wav`);
    const wav = join(work, `turn-${i}.wav`);
    execFileSync('espeak-ng', ['-v', VOICES[turn.speaker], '-s', String(WORDS_PER_MINUTE), '-w', raw, turn.text]);
    // Trim espeak's own silence at both ends, one rate for every turn.
    execFileSync('sox', [raw, '-r', String(SAMPLE_RATE), '-c', '1', '-b', '16', wav, 'silence', '1', '0.02', '0.5%', 'reverse', 'silence', '1', '0.02', '0.5%', 'reverse']);
    return { ...turn, wav, duration: seconds(wav) };
  });
  const speech = pieces.reduce((sum, p) => sum + p.duration, 0);
  const pause = (LAST_END - FIRST_START - speech) / (pieces.length - 1);
  if (pause < MIN_PAUSE) throw new Error(`the turns take ${speech.toFixed(2)} s: too long for ${LAST_END} s; shorten the text`);

  const segments = [];
  const padded = [];
  let at = FIRST_START;
  let written = 0;
  for (const [i, p] of pieces.entries()) {
    const start = at;
    const end = i === pieces.length - 1 ? LAST_END : start + p.duration;
    const file = join(work, `padded-${i}.wav`);
    execFileSync('sox', [p.wav, file, 'pad', (start - written).toFixed(4), '0']);
    padded.push(file);
    written = start + p.duration;
    segments.push({ speaker: p.speaker, start: Number(start.toFixed(2)), end: Number(end.toFixed(2)), text: p.text });
    at = end + pause;
  }
  const whole = join(work, 'dialogue.wav');
  execFileSync('sox', [...padded, whole, 'pad', '0', '0.5']);
  const mp3 = join(out, 'guide-preset-audio.mp3');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', whole, '-map_metadata', '-1', '-codec:a', 'libmp3lame', '-b:a', '64k', '-ac', '1', '-ar', String(SAMPLE_RATE), '-bitexact', mp3]);
  writeFileSync(join(out, 'guide-preset-transcription.txt'), JSON.stringify(segments, null, 2) + '\n');
  console.log(`wrote ${mp3} (${seconds(whole).toFixed(2)} s) and ${segments.length} segments from ${segments[0].start} s to ${segments.at(-1).end} s`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
