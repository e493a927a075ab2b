// The howler sound opens no Web Audio context: recordings play through the
// audio element, and a context would keep a stream open on the sound server.
import { Howler } from 'howler';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { howlerSound, PLAYABLE_FORMATS } from './howler-sound';

const events = { onload() {}, onplay() {}, onpause() {}, onend() {}, onseek() {}, onloaderror() {}, onplayerror() {} };

describe('howler sound', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('plays through the audio element without making an AudioContext, even where one could be made', () => {
    const made: unknown[] = [];
    vi.stubGlobal(
      'AudioContext',
      class {
        state = 'running';
        constructor() {
          made.push(this);
        }
      },
    );
    const sound = howlerSound({ src: 'http://127.0.0.1/a.wav', rate: 1, events });
    expect(made).toEqual([]);
    expect(Howler.ctx).toBeNull();
    expect(Howler.usingWebAudio).toBe(false);
    sound.unload();
  });

  // WebKit keeps a media pipeline for an element with a source; howler
  // keeps unloaded elements (with a second of silence) for reuse.
  it('leaves no audio element of an unloaded sound with a source', () => {
    const made: HTMLAudioElement[] = [];
    const RealAudio = window.Audio;
    vi.stubGlobal(
      'Audio',
      function Audio() {
        const element = new RealAudio();
        made.push(element);
        return element;
      },
    );
    // jsdom's audio element plays no format; howler would not try one.
    const codecs = (Howler as unknown as { _codecs: Record<string, boolean> })._codecs;
    for (const format of PLAYABLE_FORMATS) codecs[format] = true;
    const sound = howlerSound({ src: 'http://127.0.0.1/a.wav', rate: 1, events });
    sound.load();
    expect(made.length).toBeGreaterThan(0);
    expect(made.some((e) => e.hasAttribute('src'))).toBe(true);
    sound.unload();
    expect(made.filter((e) => e.hasAttribute('src')).map((e) => e.getAttribute('src')!.slice(0, 30))).toEqual([]);
  });
});
