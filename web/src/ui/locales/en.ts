// English texts of the shared interface parts: the window buttons.
export const en = {
  windowMinimize: 'Minimize',
  windowMaximize: 'Maximize',
  windowRestore: 'Restore',
  windowClose: 'Close',
};
