// Japanese texts of the shared interface parts: the window buttons.
export const ja = {
  windowMinimize: '最小化',
  windowMaximize: '最大化',
  windowRestore: '元に戻す',
  windowClose: '閉じる',
};
