// @vitest-environment node
import { readFileSync, writeFileSync, mkdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resolveAbsoluteAudioPath, resolveAudioPath } from './audio-path';
import { AudioStorage, playableType } from './audio-storage';
import { nodeAppDataFiles, type NodeAppDataFiles } from './testing/node-app-data-files';
import { verifyWrite } from './verify-write';
import { assetUrl } from '../native';
import { extensionOf, withExtension } from './with-extension';

let files: NodeAppDataFiles;
let storage: AudioStorage;
beforeEach(() => {
  files = nodeAppDataFiles();
  storage = new AudioStorage(files);
});
afterEach(() => {
  files.cleanUp();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('withExtension', () => {
  it.each([
    ['x', 'song.MP3', 'audio/mpeg', undefined, 'x.MP3'],
    ['x', '.hidden', 'audio/wav', undefined, 'x.wav'],
    ['x.m4a', 'song.mp3', 'audio/mpeg', undefined, 'x.m4a'],
    ['x', undefined, 'Audio/MP4; codecs=mp4a', undefined, 'x.m4a'],
    ['x', 'dir.v2\\take', 'video/quicktime', undefined, 'x.mov'],
    ['x', 'C:\\rec\\a.flac?v=1#t', undefined, undefined, 'x.flac'],
    ['x', 'name.', 'audio/unknown', 'wav', 'x.wav'],
    ['x', undefined, undefined, '.ogg', 'x.ogg'],
    ['x', undefined, undefined, undefined, 'x'],
    ['.x', undefined, 'audio/x-wav', undefined, '.x.wav'],
  ])('%s with %s and %s (fallback %s) gives %s', (requested, source, mime, fallback, expected) => {
    expect(withExtension(requested, source, mime, fallback)).toBe(expected);
  });

  it('counts a dot only inside the last component', () => {
    expect(extensionOf('a.b/c')).toBeUndefined();
    expect(extensionOf('a/b.c')).toBe('c');
  });
});

describe('resolveAudioPath', () => {
  const data = '/home/ana/.local/share/com.brantoric.tavrodesktop';
  const asset = assetUrl;
  it.each([
    ['an asset URL', asset(`${data}/audio/录音 1.wav`), 'audio/录音 1.wav'],
    ['a relative path', 'audio/x.wav', 'audio/x.wav'],
    ['a Windows path', 'C:\\Users\\ana\\AppData\\audio\\x.wav', 'audio/x.wav'],
    ['a query and a fragment', asset(`${data}/audio/x.wav`) + '?t=1#a', 'audio/x.wav'],
    ['an encoded "?" in the name', asset(`${data}/audio/a?b.wav`), 'audio/a?b.wav'],
    ['the last audio folder', asset('/audio/old/audio/x.wav'), 'audio/x.wav'],
    ['a subfolder', asset(`${data}/audio/transcoded/x.wav`), 'audio/transcoded/x.wav'],
  ])('resolves %s', (_n, url, expected) => {
    expect(resolveAudioPath(url)).toBe(expected);
  });

  it.each([
    ['no audio folder', asset('/etc/passwd'), 'Unable to resolve AppData audio path from '],
    ['a bad percent sign', 'asset://localhost/%E0%A4%A/audio/x.wav', 'Unable to resolve AppData audio path from '],
    ['the bare folder', asset(`${data}/audio/`), 'Invalid AppData audio path from '],
    ['"audio/" alone', 'audio/', 'Invalid AppData audio path from '],
    ['a climb out', asset(`${data}/audio/../../../../etc/passwd`), 'Invalid AppData audio path from '],
    ['an encoded climb', 'audio/%2E%2E/tavro.db', 'Invalid AppData audio path from '],
    ['a backslash climb', 'audio\\..\\tavro.db', 'Invalid AppData audio path from '],
    ['a dot component', 'audio/./x.wav', 'Invalid AppData audio path from '],
    ['an empty component', 'audio//x.wav', 'Invalid AppData audio path from '],
  ])('refuses %s', (_n, url, message) => {
    expect(() => resolveAudioPath(url)).toThrow(message + url);
  });

  it('joins the data folder for the absolute path', async () => {
    await expect(resolveAbsoluteAudioPath(files, 'audio/x.wav')).resolves.toBe(files.root + '/audio/x.wav');
  });
});

describe('verifyWrite', () => {
  it('recovers at the third check and says so with its attempt number', async () => {
    vi.useFakeTimers();
    mkdirSync(join(files.root, 'audio'));
    writeFileSync(join(files.root, 'audio/x.wav'), 'abc');
    let stats = 0;
    const stat = files.stat;
    files.stat = async (p) => {
      stats += 1;
      if (stats === 3) writeFileSync(join(files.root, 'audio/x.wav'), 'abcdef');
      return stat(p);
    };
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const done = verifyWrite(files, 'audio/x.wav', 6);
    await vi.advanceTimersByTimeAsync(19);
    expect(stats).toBe(1);
    await vi.advanceTimersByTimeAsync(1 + 50);
    await done;
    expect(stats).toBe(3);
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      '[file-storage] write verification mismatch path=audio/x.wav expectedBytes=6 actualBytes=3 isFile=true attempt=1',
      '[file-storage] write verification mismatch path=audio/x.wav expectedBytes=6 actualBytes=3 isFile=true attempt=2',
    ]);
    expect(log).toHaveBeenCalledWith('[file-storage] write verification recovered path=audio/x.wav expectedBytes=6 attempts=3');
  });

  it('fails after six checks and checks nothing for an empty write', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failed = verifyWrite(files, 'audio/missing.wav', 5).catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(20 + 50 + 100 + 200 + 400);
    await expect(failed).resolves.toBe('AppData file write incomplete: audio/missing.wav');
    expect((console.warn as unknown as { mock: { calls: unknown[][] } }).mock.calls.at(-1)![0]).toBe(
      '[file-storage] write verification failed path=audio/missing.wav attempt=6',
    );
    await expect(verifyWrite(files, 'audio/missing.wav', 0)).resolves.toBeUndefined();
  });
});

describe('audio storage', () => {
  it('allocates a path in the audio folder with its asset URL', async () => {
    const a = await storage.allocateAudioPath('rec-1');
    expect(a).toEqual({
      fileName: 'rec-1.wav',
      fullPath: files.root + '/audio/rec-1.wav',
      relativePath: 'audio/rec-1.wav',
      url: files.assetUrl(files.root + '/audio/rec-1.wav'),
    });
    expect(existsSync(join(files.root, 'audio'))).toBe(true);
  });

  it('saves a file under the given name with its own extension, verified', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const url = await storage.saveAudioFile(new File(['RIFF....'], 'Meeting.MP3', { type: 'audio/mpeg' }), 'u-1');
    expect(url).toBe(files.assetUrl(files.root + '/audio/u-1.MP3'));
    expect(readFileSync(join(files.root, 'audio/u-1.MP3'), 'utf8')).toBe('RIFF....');
    expect(console.log).toHaveBeenCalledWith(
      '[file-storage] saveAudioFile sourceName=Meeting.MP3 requestedName=u-1 savedName=u-1.MP3 mime=audio/mpeg bytes=8',
    );
    await expect(storage.getAudioFileSize('audio/u-1.MP3')).resolves.toBe(8);
    await expect(storage.getAudioFileSize('audio')).rejects.toThrow('Not a file: audio');
  });

  it('saves bytes and deletes them again by URL, a missing file being no error', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const url = await storage.saveAudioBytes(new Uint8Array([1, 2, 3]), 'b');
    expect(readFileSync(join(files.root, 'audio/b.wav'))).toEqual(Buffer.from([1, 2, 3]));
    await storage.deleteAudioFile(url);
    expect(existsSync(join(files.root, 'audio/b.wav'))).toBe(false);
    await expect(storage.deleteAudioFile(url)).resolves.toBeUndefined();
  });

  it('never removes a file outside the audio folder', async () => {
    writeFileSync(join(files.root, 'tavro.db'), 'db');
    await expect(storage.deleteAudioFile(files.assetUrl(files.root + '/audio/../tavro.db'))).rejects.toThrow('Invalid AppData audio path');
    expect(existsSync(join(files.root, 'tavro.db'))).toBe(true);
  });

  it('plays the asset URL itself on the Windows branch and the bytes elsewhere', async () => {
    const url = await storage.saveAudioBytes(new Uint8Array([9]), 'p').catch(() => '');
    await expect(storage.getPlayableSource('', 'linux')).rejects.toThrow('Audio URL is empty');
    await expect(storage.getPlayableSource(url, 'linux')).resolves.toBe(url);
    await expect(storage.getPlayableSource(url, 'windows')).resolves.toBe(url);
    const blobUrl = await storage.getPlayableSource(url, 'macos');
    expect(blobUrl).toMatch(/^blob:/);
    URL.revokeObjectURL(blobUrl);
  });

  it.each([
    ['a.wav', 'audio/wav'], ['a.M4A', 'audio/mp4'], ['a.aac', 'audio/aac'], ['a.ogg', 'audio/ogg'],
    ['a.flac', 'audio/flac'], ['a.mp3', 'audio/mpeg'], ['a', 'audio/mpeg'],
  ])('plays %s as %s', (name, type) => {
    expect(playableType(assetUrl('/d/audio/' + name))).toBe(type);
  });
});
