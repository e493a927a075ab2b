// Platform branches of the pages. This build runs on Linux, which takes the
// Windows side of every branch: window buttons drawn, double click
// maximises, recordings played from their asset URL.
export const takesWindowsBranch = (platform: string | undefined): boolean => platform === 'windows' || platform === 'linux';
