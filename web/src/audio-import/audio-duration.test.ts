// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { audioDuration, READ_LIMIT, type ByteSource } from './audio-duration';

const dir = mkdtempSync(join(tmpdir(), 'tavro-duration-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

// A file read the way the import reads it, every read counted.
function fileSource(path: string) {
  const fd = openSync(path, 'r');
  const reads: number[] = [];
  const source: ByteSource & { reads: number[]; close(): void } = {
    size: statSync(path).size,
    reads,
    async read(offset, length) {
      reads.push(length);
      const out = new Uint8Array(length);
      return out.subarray(0, readSync(fd, out, 0, length, offset));
    },
    close: () => closeSync(fd),
  };
  return source;
}

const ffmpeg = (out: string, ...args: string[]) => {
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=7.3:sample_rate=44100', ...args, join(dir, out)]);
  return join(dir, out);
};
const probe = (path: string) =>
  Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', path], { encoding: 'utf8' }).trim());

describe('the length of a file from its headers', { timeout: 120_000 }, () => {
  it.each([
    ['WAV', () => ffmpeg('a.wav'), 0.001],
    ['RF64', () => ffmpeg('b.wav', '-rf64', 'always'), 0.001],
    ['MP3 at a constant bit rate', () => ffmpeg('c.mp3', '-b:a', '128k', '-write_xing', '0'), 0.1],
    ['MP3 with a Xing header', () => ffmpeg('d.mp3', '-q:a', '4'), 0.1],
    ['M4A, its index at the end', () => ffmpeg('e.m4a', '-c:a', 'aac'), 0.05],
    ['MP4, its index first', () => ffmpeg('f.mp4', '-c:a', 'aac', '-movflags', '+faststart'), 0.05],
    ['MOV', () => ffmpeg('g.mov', '-c:a', 'aac'), 0.05],
    ['ADTS AAC', () => ffmpeg('h.aac', '-c:a', 'aac', '-f', 'adts'), 0.3],
  ])('%s', async (_name, make, tolerance) => {
    const path = make();
    const source = fileSource(path);
    try {
      const seconds = await audioDuration(source);
      expect(seconds).toBeDefined();
      expect(Math.abs(seconds! - probe(path))).toBeLessThanOrEqual(tolerance);
      expect(source.reads.every((n) => n <= READ_LIMIT)).toBe(true);
      expect(source.reads.length).toBeLessThan(20);
    } finally {
      source.close();
    }
  });

  it('tells nothing for a file that is no audio', async () => {
    execFileSync('sh', ['-c', `head -c 5000 /dev/urandom > ${join(dir, 'noise.bin')}`]);
    const source = fileSource(join(dir, 'noise.bin'));
    expect(await audioDuration(source)).toBeUndefined();
    source.close();
  });
});
