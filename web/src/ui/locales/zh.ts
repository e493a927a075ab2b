// Chinese texts of the shared interface parts: the window buttons.
export const zh = {
  windowMinimize: '最小化',
  windowMaximize: '最大化',
  windowRestore: '还原',
  windowClose: '关闭',
};
