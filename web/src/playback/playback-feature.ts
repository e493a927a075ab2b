// The player's part in a window: its texts, and the controller's
// collaborators over the window's ports: howler for the sound, the stored
// recording's playable source (a stored file from the shell's media server),
// the display frames and the native log.
import { assetPathOf, logInfo, logWarn, mediaUrl, osPlatform } from '../native';
import type { FeatureDescriptor, WindowPorts } from '../wiring';
import { howlerSound } from './howler-sound';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';
import type { PlaybackDeps } from './playback-controller';

export const playbackFeature: FeatureDescriptor = { name: 'playback', locales: { en, zh, ja } };

/** The controller's collaborators in a window with these ports. */
export function windowPlaybackDeps(ports: WindowPorts): PlaybackDeps {
  let platform: Promise<string | undefined> | undefined;
  const platformOnce = () => (platform ??= osPlatform().catch(() => undefined));
  return {
    createSound: howlerSound,
    async prepareSource(url) {
      if (!ports.audioSource) throw new Error('Audio storage is unavailable in this window');
      const src = await ports.audioSource.getPlayableSource(url, await platformOnce());
      if (src.startsWith('blob:')) return { src, release: () => URL.revokeObjectURL(src) };
      // A stored file streams from the media server; the player cannot read
      // the asset scheme here.
      const path = assetPathOf(src);
      return { src: path === undefined ? src : mediaUrl(path) };
    },
    requestFrame: (fn) => requestAnimationFrame(fn),
    cancelFrame: (id) => cancelAnimationFrame(id),
    now: () => performance.now(),
    log: { info: logInfo, warn: logWarn },
  };
}
