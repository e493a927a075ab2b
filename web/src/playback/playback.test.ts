import { describe, expect, it } from 'vitest';
import { assetUrl } from '../native';
import { installFakeShell } from '../native/testing/fake-shell';
import type { WindowPorts } from '../wiring';
import { PlaybackController, type PlaybackDeps, type PlaybackSource } from './playback-controller';
import { windowPlaybackDeps } from './playback-feature';
import { parseSeekLink, seekLinkOf } from './seek-link';
import type { Sound, SoundOptions } from './sound';

// A sound that behaves as the audio element does, driven by the test: load,
// play and seek answer through events the test releases.
class FakeSound implements Sound {
  pos = 0;
  isPlaying = false;
  rates: number[] = [];
  unloaded = false;
  constructor(readonly options: SoundOptions, readonly length: number) {}
  load() {}
  play() {
    queueMicrotask(() => {
      this.isPlaying = true;
      this.options.events.onplay(7);
    });
    return 7;
  }
  pause() {
    if (!this.isPlaying) return;
    this.isPlaying = false;
    this.options.events.onpause();
  }
  position() {
    return this.pos;
  }
  seek(s: number) {
    this.pos = s;
    queueMicrotask(() => this.options.events.onseek());
  }
  duration() {
    return this.length;
  }
  rate(r: number) {
    this.rates.push(r);
  }
  playing() {
    return this.isPlaying;
  }
  unload() {
    this.unloaded = true;
  }
}

function world(options: { length?: number; prepare?: (url: string) => Promise<PlaybackSource> } = {}) {
  const sounds: FakeSound[] = [];
  const frames = new Map<number, () => void>();
  let nextFrame = 1;
  let clock = 0;
  const lines: string[] = [];
  const released: string[] = [];
  const deps: PlaybackDeps = {
    createSound: (o) => {
      const s = new FakeSound(o, options.length ?? 90);
      sounds.push(s);
      return s;
    },
    prepareSource: options.prepare ?? (async (url) => ({ src: url, release: () => void released.push(url) })),
    requestFrame: (fn) => {
      frames.set(nextFrame, fn);
      return nextFrame++;
    },
    cancelFrame: (id) => void frames.delete(id),
    now: () => clock,
    log: { info: (l) => void lines.push(l), warn: (l) => void lines.push('WARN ' + l) },
  };
  const controller = new PlaybackController(deps);
  const settle = () => new Promise((r) => setTimeout(r, 0));
  const runFrames = (ms: number) => {
    clock += ms;
    const due = [...frames.values()];
    frames.clear();
    due.forEach((f) => f());
  };
  const notices: unknown[] = [];
  controller.onUnplayable((n) => void notices.push(n));
  return { controller, sounds, settle, runFrames, lines, released, notices, sound: () => sounds[sounds.length - 1]! };
}

async function loaded(w: ReturnType<typeof world>, fileId = 1) {
  w.controller.setFile({ fileId, url: `http://x/${fileId}.wav` });
  await w.settle();
  w.sound().options.events.onload();
}

describe('playback controller', () => {
  it('a seek while preparing lands once loaded, clamped to the duration', async () => {
    const w = world({ length: 90 });
    w.controller.setFile({ fileId: 1, url: 'http://x/1.wav' });
    expect(w.controller.getState().status).toBe('preparing');
    w.controller.seek(500, 'transcript');
    expect(w.controller.getState().pendingSeek).toBe(500);
    await w.settle();
    w.sound().options.events.onload();
    expect(w.controller.getState()).toMatchObject({ status: 'playable', currentTime: 90, duration: 90 });
    expect(w.controller.getState().pendingSeek).toBeUndefined();
    expect(w.sound().pos).toBe(90);
  });

  it.each([
    [1000, 90],
    [-5, 0],
    [30.5, 30.5],
  ])('a seek to %s puts the position at %s', async (to, at) => {
    const w = world({ length: 90 });
    await loaded(w);
    w.controller.seek(to, 'slider');
    expect(w.controller.getState().currentTime).toBe(at);
    expect(w.sound().pos).toBe(at);
  });

  it('plays, follows the position at most every 250 ms, pauses and resumes', async () => {
    const w = world();
    await loaded(w);
    w.controller.play();
    await w.settle();
    expect(w.controller.getState().status).toBe('playing');
    w.sound().pos = 3;
    w.runFrames(100);
    expect(w.controller.getState().currentTime).toBe(0);
    w.runFrames(200);
    expect(w.controller.getState().currentTime).toBe(3);
    w.controller.pause();
    expect(w.controller.getState().status).toBe('paused');
    w.controller.play();
    await w.settle();
    expect(w.controller.getState().status).toBe('playing');
    expect(w.lines.some((l) => l.startsWith('[playback] playback_play_clicked'))).toBe(true);
  });

  it('a seek while playing keeps playing and restarts the progress loop', async () => {
    const w = world();
    await loaded(w);
    w.controller.play();
    await w.settle();
    w.controller.seek(40, 'transcript');
    await w.settle();
    expect(w.controller.getState()).toMatchObject({ status: 'playing', currentTime: 40 });
    w.sound().pos = 41;
    w.runFrames(300);
    w.runFrames(300);
    expect(w.controller.getState().currentTime).toBe(41);
  });

  it('switching files while playing stops the old sound, returns the rate to 1x and prepares the new one', async () => {
    const w = world();
    await loaded(w, 1);
    w.controller.setPlaybackRate(2);
    w.controller.play();
    await w.settle();
    const old = w.sound();
    w.controller.setFile({ fileId: 2, url: 'http://x/2.wav' });
    expect(old.isPlaying).toBe(false);
    expect(old.unloaded).toBe(true);
    expect(w.released).toEqual(['http://x/1.wav']);
    expect(w.controller.getState()).toMatchObject({ fileId: 2, status: 'preparing', playbackRate: 1, currentTime: 0 });
    // The old sound's late events change nothing.
    old.options.events.onplay(1);
    expect(w.controller.getState().status).toBe('preparing');
    await w.settle();
    expect(w.sound().options.rate).toBe(1);
  });

  it('the end puts the position back to 0, playable', async () => {
    const w = world();
    await loaded(w);
    w.controller.play();
    await w.settle();
    w.sound().pos = 90;
    w.sound().options.events.onend();
    expect(w.controller.getState()).toMatchObject({ status: 'playable', currentTime: 0 });
  });

  it('a missing source or a failed load leaves the file unplayable, told once per file and code', async () => {
    const w = world({ prepare: async () => Promise.reject(new Error('gone')) });
    w.controller.setFile({ fileId: 3, url: 'http://x/3.wav' });
    await w.settle();
    expect(w.controller.getState()).toMatchObject({ status: 'unplayable', errorCode: 'missing-resource' });
    w.controller.play();
    w.controller.seek(10, 'slider');
    expect(w.controller.getState()).toMatchObject({ status: 'unplayable', currentTime: 0 });
    w.controller.setFile({ fileId: 3, url: 'http://x/3b.wav' });
    await w.settle();
    expect(w.notices).toEqual([{ fileId: 3, errorCode: 'missing-resource' }]);
    expect(w.lines).toContain('WARN Failed to prepare playback source: gone');

    const v = world();
    await loaded(v);
    v.sound().options.events.onloaderror('404');
    expect(v.controller.getState()).toMatchObject({ status: 'unplayable', errorCode: 'load-failed' });
    expect(v.notices).toEqual([{ fileId: 1, errorCode: 'load-failed' }]);
  });

  it('an empty URL fails as a missing resource', () => {
    const w = world();
    w.controller.setFile({ fileId: 4, url: '' });
    expect(w.controller.getState()).toMatchObject({ status: 'unplayable', errorCode: 'missing-resource' });
    expect(w.lines).toContain('WARN Failed to prepare playback source: Audio URL is empty');
  });

  it('only the listed rates are taken, kept for the next load', async () => {
    const w = world();
    w.controller.setFile({ fileId: 1, url: 'http://x/1.wav' });
    w.controller.setPlaybackRate(1.5);
    w.controller.setPlaybackRate(4);
    await w.settle();
    expect(w.sound().options.rate).toBe(1.5);
    expect(w.controller.getState().playbackRate).toBe(1.5);
  });

  it('leaving disposes the sound and forgets the file', async () => {
    const w = world();
    await loaded(w);
    w.controller.disposeAndReset('leave-detail');
    expect(w.sound().unloaded).toBe(true);
    expect(w.controller.getState()).toMatchObject({ status: 'unready', duration: 0 });
    expect(w.lines.some((l) => l.includes('"reason":"leave-detail"'))).toBe(true);
  });
});

describe('the window’s playback source', () => {
  const ports = (src: string) => ({ audioSource: { getPlayableSource: async () => src } }) as WindowPorts;

  it('streams a stored file from the shell’s media server and passes other addresses on', async () => {
    const shell = installFakeShell({ mediaBase: 'http://127.0.0.1:4711/ab12/', answer: (c) => (c === 'plugin:os|platform' ? 'linux' : null) });
    try {
      const stored = assetUrl('/data/audio/会议 1.wav');
      await expect(windowPlaybackDeps(ports(stored)).prepareSource(stored)).resolves.toEqual({
        src: 'http://127.0.0.1:4711/ab12/%2Fdata%2Faudio%2F%E4%BC%9A%E8%AE%AE%201.wav',
      });
      await expect(windowPlaybackDeps(ports('https://cdn.example/a.mp3')).prepareSource('x')).resolves.toEqual({
        src: 'https://cdn.example/a.mp3',
      });
      const blob = await windowPlaybackDeps(ports('blob:karvo://localhost/1')).prepareSource('x');
      expect(blob.src).toBe('blob:karvo://localhost/1');
      expect(blob.release).toBeTypeOf('function');
    } finally {
      shell.remove();
    }
  });
});

describe('seek links', () => {
  it.each([
    ['tavro://audio/seek?fileId=7&t=42', { fileId: 7, seconds: 42 }],
    ['tavro://audio/seek?fileId=0&t=0', { fileId: 0, seconds: 0 }],
    ['tavro://audio/seek?fileId=7&t=-1', undefined],
    ['tavro://audio/seek?fileId=7&t=4.5', undefined],
    ['tavro://audio/seek?t=42&fileId=7', undefined],
    ['tavro://audio/seek?fileId=7&t=42&x=1', undefined],
    ['tavro://audio/seek/?fileId=7&t=42', undefined],
    ['https://audio/seek?fileId=7&t=42', undefined],
    ['tavro://audio/seek?fileId=&t=42', undefined],
    ['tavro://audio/seek?fileId=1e3&t=42', undefined],
  ])('%s reads as %j', (href, expected) => {
    expect(parseSeekLink(href)).toEqual(expected);
  });

  it('writes whole seconds', () => {
    expect(seekLinkOf(7, 42.9)).toBe('tavro://audio/seek?fileId=7&t=42');
  });
});
