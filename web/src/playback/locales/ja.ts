// Japanese texts of the player.
export const ja = {
  playerPlay: '再生',
  playerPause: '一時停止',
  playerSkipBack: '15秒戻る',
  playerSkipForward: '15秒進む',
  playerRate: '再生速度',
  playbackMissingRecording: '元の録音が削除されたため再生できません。',
};
