// Chinese texts of the page skeleton.
export const zh = {
  windowMinimize: '最小化',
  windowMaximize: '最大化',
  windowRestore: '还原',
  windowClose: '关闭',
  account: {},
  login: {},
  identityVerify: {},
};
