// Chinese texts of the player.
export const zh = {
  playerPlay: '播放',
  playerPause: '暂停',
  playerSkipBack: '后退15秒',
  playerSkipForward: '前进15秒',
  playerRate: '播放速度',
  playbackMissingRecording: '原始录音已被删除，无法播放。',
};
