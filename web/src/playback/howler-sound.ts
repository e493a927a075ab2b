// The sound over howler: streamed through an HTML5 audio element, never
// preloaded, so a long recording is read in byte ranges as it plays and
// seeking never pulls the whole file into the page.
import { Howl, Howler } from 'howler';
import type { Sound, SoundFactory } from './sound';

export const PLAYABLE_FORMATS = ['mp3', 'wav', 'm4a', 'aac', 'ogg', 'flac'];

export const howlerSound: SoundFactory = ({ src, rate, events }): Sound => {
  // Recordings play through the audio element alone. Left to itself, howler
  // opens a Web Audio context at its first sound, whose output stream of
  // silence then stays open on the sound server: the system's mixer shows
  // the program playing while nothing plays, the web process works for it,
  // and a sound server that goes away mid-stream can hold the page up.
  Howler.usingWebAudio = false;
  const howl = new Howl({
    src: [src],
    html5: true,
    preload: false,
    format: PLAYABLE_FORMATS,
    rate,
    onload: () => events.onload(),
    onplay: (id) => events.onplay(id),
    onpause: () => events.onpause(),
    onend: () => events.onend(),
    onseek: () => events.onseek(),
    onloaderror: (_id, error) => events.onloaderror(error),
    onplayerror: (_id, error) => events.onplayerror(error),
  });
  return {
    load: () => void howl.load(),
    play: (soundId) => (soundId === undefined ? howl.play() : howl.play(soundId)),
    pause: () => void howl.pause(),
    position: () => {
      const p = howl.seek();
      return typeof p === 'number' ? p : 0;
    },
    seek: (seconds) => void howl.seek(seconds),
    duration: () => howl.duration(),
    rate: (r) => void howl.rate(r),
    playing: () => howl.playing(),
    unload: () => {
      const elements = audioElementsOf(howl);
      howl.unload();
      // howler leaves each element holding a second of silence as its
      // source and keeps it for reuse: WebKit keeps a media pipeline (its
      // threads and descriptors) for every such element. Without a source
      // the element has no player.
      for (const element of elements) {
        element.removeAttribute('src');
        element.load();
      }
    },
  };
};

// The audio elements of a sound's plays (howler's own fields: it names no
// way to reach them).
function audioElementsOf(howl: Howl): HTMLMediaElement[] {
  const sounds = (howl as unknown as { _sounds?: { _node?: unknown }[] })._sounds ?? [];
  return sounds.map((s) => s._node).filter((n): n is HTMLMediaElement => typeof HTMLMediaElement !== 'undefined' && n instanceof HTMLMediaElement);
}
