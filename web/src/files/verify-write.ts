// Checking that a written file has its full size, with short waits between
// checks: a write may become visible a moment after it was answered.
import type { AppDataFiles } from './app-data-files';

const WAITS_MS = [20, 50, 100, 200, 400];
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export async function verifyWrite(files: AppDataFiles, path: string, expectedBytes: number): Promise<void> {
  if (!(expectedBytes > 0)) return;
  for (let attempt = 1; attempt <= WAITS_MS.length + 1; attempt++) {
    try {
      const stat = await files.stat(path);
      if (stat.isFile && stat.size === expectedBytes) {
        if (attempt > 1)
          console.log(`[file-storage] write verification recovered path=${path} expectedBytes=${expectedBytes} attempts=${attempt}`);
        return;
      }
      console.warn(
        `[file-storage] write verification mismatch path=${path} expectedBytes=${expectedBytes} actualBytes=${stat.size} isFile=${stat.isFile} attempt=${attempt}`,
      );
    } catch (e) {
      console.warn(`[file-storage] write verification failed path=${path} attempt=${attempt}`, e);
    }
    const wait = WAITS_MS[attempt - 1];
    if (wait !== undefined) await sleep(wait);
  }
  throw new Error('AppData file write incomplete: ' + path);
}
