// Playback of the shown file: the controller with its state, the context
// that hands it to the detail page, the player bar, and the time anchors'
// seek links.
export { playbackFeature, windowPlaybackDeps } from './playback-feature';
export {
  PLAYBACK_RATES,
  PlaybackController,
  type PlaybackDeps,
  type PlaybackErrorCode,
  type PlaybackFile,
  type PlaybackSource,
  type PlaybackState,
  type PlaybackStatus,
  type SeekSource,
} from './playback-controller';
export { PlaybackProvider, usePlayback, usePlaybackController } from './playback-context';
export { PlayerBar } from './player-bar';
export { parseSeekLink, seekLinkOf, SEEK_LINK_PREFIX, type SeekLink } from './seek-link';
export type { Sound, SoundEvents, SoundFactory } from './sound';
