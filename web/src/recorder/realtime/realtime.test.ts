import { afterEach, describe, expect, it } from 'vitest';
import { RecorderBroadcast } from '../../native';
import { recorderHarness, settle, type RecorderHarness } from '../testing/recorder-harness';
import { resampleTo16kMono } from './resample';
import { parseStreamResult } from './stream-result';

const stereo48k = (frames: number, v = 0.1) => ({ samples: Array(frames * 2).fill(v), sample_rate: 48_000, channels: 2 });

describe('resampling to 16 kHz mono', () => {
  it.each([
    ['48 kHz stereo, 960 frames', stereo48k(960), 320],
    ['16 kHz mono, taken as it is', { samples: Array(1600).fill(0.2), sample_rate: 16_000, channels: 1 }, 1600],
    ['16 kHz mono, at most one second', { samples: Array(20_000).fill(0.2), sample_rate: 16_000, channels: 1 }, 16_000],
    ['44.1 kHz mono', { samples: Array(441).fill(0.2), sample_rate: 44_100, channels: 1 }, 160],
  ])('%s', (_name, payload, length) => {
    expect(resampleTo16kMono(payload)?.samples.length).toBe(length);
  });

  it('averages the channels and clamps', () => {
    const out = resampleTo16kMono({ samples: [1, 0.5, 1, 0.5, 1, 0.5], sample_rate: 48_000, channels: 2 })!;
    expect(out.samples[0]).toBeCloseTo(0.75);
    expect(resampleTo16kMono({ samples: [], sample_rate: 48_000, channels: 2 })).toBeUndefined();
  });
});

describe('stream results as live segments', () => {
  it.each([
    ['traditional characters in "zh" are shown simplified', null, '這是一個測試', 'zh', { unconfirmed: ['live-text:这是一个测试'] }],
    ['the same text in "en" stays as it is', null, '這是一個測試', 'en', { unconfirmed: ['live-text:這是一個測試'] }],
    ['only a live_text in "ja" is one live fallback', '{"live_text":" こんにちは "}', '', 'ja', { unconfirmed: ['live-fallback:こんにちは'] }],
    [
      'segments keep their ids, number the rest, drop empty texts',
      JSON.stringify({ confirmed_segments: [{ id: 'a', start: '1.5', end: 2, text: ' one ' }, { start: 3, text: '' }, 'x'], unconfirmed_segments: [{ text: 'two', start: 4 }] }),
      'ignored',
      'en',
      { confirmed: ['a:one'], unconfirmed: ['live-1:two'] },
    ],
    ['unreadable json gives the plain text', '{oops', ' hello ', 'en', { unconfirmed: ['live-text:hello'] }],
    ['history_text stands in for confirmed_text', '{"history_text":"earlier"}', '', 'en', { confirmed: ['confirmed-fallback:earlier'] }],
  ])('%s', (_name, json, text, language, expected) => {
    const r = parseStreamResult(json, text, language);
    const shown = (list: { id: string; text: string }[]) => list.map((s) => `${s.id}:${s.text}`);
    expect({ confirmed: shown(r.confirmed), unconfirmed: shown(r.unconfirmed) }).toEqual({ confirmed: [], unconfirmed: [], ...expected });
  });

  it('reads a numeric text as a number and an end from the start', () => {
    const r = parseStreamResult(JSON.stringify({ confirmed_segments: [{ id: 'a', start: '1.5', text: 'x' }] }), '', 'en');
    expect(r.confirmed[0]).toMatchObject({ start: 1.5, end: 1.5, speaker: 0 });
    expect(parseStreamResult('{}', 'text', undefined)).toEqual({ confirmed: [], unconfirmed: [] });
  });
});

describe('the live transcription of a microphone session', () => {
  let h: RecorderHarness;
  afterEach(() => h?.cleanUp());

  async function startedMicrophone(options: Parameters<typeof recorderHarness>[0] = {}) {
    h = recorderHarness(options);
    await h.service.start({ audioSourceMode: 'microphone' });
    await settle();
  }

  function feed(count: number, frames = 960) {
    for (let i = 0; i < count; i++) {
      h.clock.advance((frames / 48_000) * 1000);
      h.microphone.emit(stereo48k(frames));
    }
  }

  it('sends 25 buffers of 960 frames as one batch of 8 000 samples', async () => {
    await startedMicrophone();
    expect(h.session.getRealtimeSnapshot().status).toBe('ready');
    expect(h.stream.configs[0]).toMatchObject({ backend: 'cpu', enableVad: true, engine: 'whisper', sampleRate: 16_000, vadModelPath: '/runtime/vad.bin', whisperModelPath: '/models/ggml-small/model.bin', asyncBufferCapacityMs: 5000, numThreads: 4, provider: 'cpu' });
    feed(24);
    await settle();
    expect(h.stream.accepted).toHaveLength(0);
    feed(1);
    await settle();
    expect(h.stream.accepted.map((a) => a.length)).toEqual([8000]);
    expect(h.stream.calls.slice(0, 5)).toEqual(['create', 'accept', 'process', 'bufferInfo', 'result']);
  });

  it('sends the last partial batch before stop and destroy when the recording completes', async () => {
    await startedMicrophone();
    feed(30);
    await settle();
    await h.service.complete();
    expect(h.stream.accepted.map((a) => a.length)).toEqual([8000, 1600]);
    expect(h.stream.calls.slice(-2)).toEqual(['stop', 'destroy']);
    expect(h.stream.calls).not.toContain('inputFinished');
    expect(h.created).toHaveLength(1);
  });

  it('freezes segments at an endpoint into the history, once per text', async () => {
    await startedMicrophone();
    h.stream.results = [
      { text: '', json: JSON.stringify({ confirmed_segments: [{ id: 's', start: 0, end: 1, text: 'hello' }] }), isEndpoint: true },
      { text: '', json: JSON.stringify({ confirmed_segments: [{ id: 's', start: 0.3, end: 1, text: 'hello' }] }), isEndpoint: true },
    ];
    feed(50);
    await settle();
    const s = h.session.getRealtimeSnapshot();
    expect(s.historySegments.map((x) => [x.id, x.text])).toEqual([['rt-final-1', 'hello']]);
    expect(h.stream.calls.filter((c) => c === 'reset')).toHaveLength(2);
    expect(s.used).toBe(true);
  });

  it('shows "disabled" with the hint for system audio and never starts the engine', async () => {
    h = recorderHarness();
    await h.service.start({ audioSourceMode: 'microphoneAndSystem' });
    await settle();
    expect(h.session.getRealtimeSnapshot()).toMatchObject({ status: 'disabled', sessionDisabledBySystemAudio: true, statusMessage: expect.stringContaining('Real-time transcription is unavailable') });
    await h.service.setAudioSourceMode({ audioSourceMode: 'microphone' });
    await settle();
    expect(h.session.getRealtimeSnapshot().status).toBe('disabled');
    expect(h.stream.calls).toEqual([]);
  });

  it('fails with the resources text for a missing VAD file while the recording runs on', async () => {
    h = recorderHarness();
    h.missing.add('/runtime/vad.bin');
    await h.service.start({ audioSourceMode: 'microphone' });
    await settle();
    expect(h.session.getRealtimeSnapshot()).toMatchObject({ status: 'failed', statusMessage: 'Bundled realtime transcription resources are unavailable. Update or reinstall the app.' });
    expect(h.stream.calls).toEqual([]);
    expect((await h.service.getSessionSnapshot()).status).toBe('recording');
    feed(10);
    expect(await h.service.complete()).toBe(1);
  });

  it.each([
    ['off in the settings', { realtimeTranscriptionDuringRecording: false }, [], { status: 'disabled', modelUnavailableAtStart: false }],
    ['a saved model that is not downloaded', { realtimeTranscriptionModel: 'ggml-large' }, ['ggml-small'], { status: 'disabled', modelUnavailableAtStart: true }],
    ['no model downloaded', {}, [], { status: 'disabled', modelUnavailableAtStart: false }],
  ])('stays off: %s', async (_name, settings, downloadedModels, expected) => {
    await startedMicrophone({ settings, downloadedModels });
    expect(h.session.getRealtimeSnapshot()).toMatchObject(expected);
    expect(h.stream.calls).toEqual([]);
  });

  it('relays every snapshot to the windows and resets it when the session ends', async () => {
    await startedMicrophone();
    const relayed = h.broadcastsOf(RecorderBroadcast.REALTIME_SNAPSHOT_CHANGED).map((p) => (p.snapshot as { status: string }).status);
    expect(relayed).toEqual(expect.arrayContaining(['loading', 'ready']));
    await h.service.cancel();
    expect(h.session.getRealtimeSnapshot().status).toBe('idle');
    expect(await h.service.getLastSessionRealtimeSummary()).toEqual({ audioSourceMode: 'microphone', used: false });
  });
});
