// English texts of the player.
export const en = {
  playerPlay: 'Play',
  playerPause: 'Pause',
  playerSkipBack: 'Back 15 seconds',
  playerSkipForward: 'Forward 15 seconds',
  playerRate: 'Playback speed',
  playbackMissingRecording: 'Original recording was deleted and can’t be played.',
};
