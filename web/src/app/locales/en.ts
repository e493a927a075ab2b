// English texts of the page skeleton. Each feature adds its own keys.
export const en = {
  windowMinimize: 'Minimize',
  windowMaximize: 'Maximize',
  windowRestore: 'Restore',
  windowClose: 'Close',
  account: {},
  login: {},
  identityVerify: {},
};
