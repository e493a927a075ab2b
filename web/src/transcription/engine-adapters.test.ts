import { existsSync, mkdirSync, rmSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nodeAppDataFiles, type NodeAppDataFiles } from '../files/testing/node-app-data-files';
import { assetUrl } from '../native';
import { installFakeShell, type CommandArgs, type FakeShell } from '../native/testing/fake-shell';
import { CachedAudioFormatAdapter } from './audio-format-adapter';
import {
  engineConfig,
  NativeTranscriptionRuntimeResourceError,
  NativeTranscriptionStoppedError,
  VantorNativeAdapter,
} from './native-adapter';

const MODEL = { whisperModelPath: '/m/ggml-small.bin', vadModelPath: '/r/vad.bin', speakerPost: true, useWhisperGpu: false };

describe('engine configuration', () => {
  it.each([
    ['linux, zh', 'linux', 'zh', { backend: 'cpu', language: 'zh', enablePunctuation: true, punctuationModelPath: '/p', punctuationOnnxProvider: 'cpu', punctuationThreads: 1, useWhisperGpu: false }],
    ['linux, en', 'linux', 'en', { backend: 'cpu', language: 'en', enablePunctuation: false, useWhisperGpu: false }],
    ['linux without a language', 'linux', undefined, { backend: 'cpu', enablePunctuation: false }],
    ['windows', 'windows', 'en', { backend: 'vulkan', useWhisperGpu: true }],
    ['macos', 'macos', 'en', { backend: 'apple' }],
  ] as const)('%s', (_n, platform, language, expected) => {
    expect(engineConfig({ platform, language, model: MODEL, punctuationModelPath: '/p' })).toMatchObject(expected);
  });

  it('leaves the four punctuation fields out on an unknown platform', () => {
    const config = engineConfig({ platform: 'unknown', language: 'zh', model: MODEL, punctuationModelPath: '/p' });
    expect(Object.keys(config).filter((k) => k.startsWith('punctuation') || k === 'enablePunctuation')).toEqual([]);
    expect(config).toMatchObject({ backend: 'cpu', whisperModelPath: '/m/ggml-small.bin', vadModelPath: '/r/vad.bin', speakerPost: true });
    expect('pluginBackendDir' in config || 'numSpeakers' in config).toBe(false);
  });
});

describe('native adapter', () => {
  let shell: FakeShell;
  let reply: unknown;
  let processFails: boolean;
  beforeEach(() => {
    reply = { success: true, data: '[{"text":"hi"}]', diarization: null, error: null, errorCode: null };
    processFails = false;
    shell = installFakeShell({
      answer: (command) => {
        if (command === 'get_transcription_runtime_resources') return { punctuationModelPath: '/res/punct.onnx' };
        if (command === 'vantor_process') {
          if (processFails) throw 'engine broke';
          return reply;
        }
        return null;
      },
    });
  });
  afterEach(() => shell.remove());

  const adapter = () =>
    new VantorNativeAdapter({ models: { resolveModel: async () => MODEL }, dataDir: async () => '/data', platform: async () => 'linux' });
  const engineCalls = () => shell.calls.filter((c) => c.command.startsWith('vantor_')).map((c) => c.command);

  it('runs init, process with the audio path and finalize, and parses the reply', async () => {
    const out = await adapter().transcribe({ audioUrl: assetUrl('/data/audio/transcoded/3.local-16k-mono.wav'), language: 'zh', model: 'ggml-small' });
    expect(out.segments.map((s) => s.text)).toEqual(['hi']);
    expect(engineCalls()).toEqual(['vantor_init', 'vantor_process', 'vantor_finalize']);
    expect(shell.argsOf('vantor_process')).toEqual([{ audioPath: '/data/audio/transcoded/3.local-16k-mono.wav' }]);
    expect((shell.argsOf('vantor_init')[0] as { config: CommandArgs }).config).toMatchObject({ punctuationModelPath: '/res/punct.onnx', enablePunctuation: true });
  });

  it('finalizes after a failing process and passes the first error on', async () => {
    processFails = true;
    await expect(adapter().transcribe({ audioUrl: 'audio/x.wav', model: 'ggml-small' })).rejects.toBe('engine broke');
    expect(engineCalls()).toEqual(['vantor_init', 'vantor_process', 'vantor_finalize']);
  });

  it('never hands the engine a path outside the audio folder', async () => {
    await expect(adapter().transcribe({ audioUrl: assetUrl('/data/audio/../tavro.db'), model: 'ggml-small' })).rejects.toThrow('Invalid AppData audio path');
    expect(engineCalls()).toEqual(['vantor_init', 'vantor_finalize']);
  });

  it.each([
    ['stopped', { errorCode: 'stopped', error: 'stop asked' }, NativeTranscriptionStoppedError, 'stop asked'],
    ['invalidModel', { errorCode: 'invalidModel', error: null }, NativeTranscriptionRuntimeResourceError, 'Bundled punctuation runtime resource is missing or invalid'],
    ['another code', { errorCode: 'x', error: null }, Error, 'Native transcription failed'],
  ])('maps a failed reply with %s', async (_n, fields, kind, message) => {
    reply = { success: false, data: null, diarization: null, ...fields };
    const failed = adapter().transcribe({ audioUrl: 'audio/x.wav', model: 'ggml-small' });
    await expect(failed).rejects.toBeInstanceOf(kind);
    await expect(failed).rejects.toThrow(message);
  });
});

describe('audio format adapter', () => {
  let files: NodeAppDataFiles;
  let shell: FakeShell;
  let convertedBytes: number | undefined;
  beforeEach(() => {
    files = nodeAppDataFiles();
    convertedBytes = undefined;
    mkdirSync(join(files.root, 'audio'));
    shell = installFakeShell({
      answer: (command, args) => {
        if (command !== 'transcode_audio') return null;
        const input = args.input as { targetPath: string };
        const bytes = convertedBytes ?? 2048;
        writeFileSync(join(files.root, input.targetPath), Buffer.alloc(bytes));
        return { targetPath: input.targetPath, bytes };
      },
    });
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    shell.remove();
    files.cleanUp();
    vi.restoreAllMocks();
  });
  const conversions = () => shell.argsOf('transcode_audio').map((a) => a.input);
  const traces = () => shell.argsOf('vantor_append_trace_log').map((a) => String(a.message));

  it('keeps an MP3 source for the upload', async () => {
    writeFileSync(join(files.root, 'audio/a.MP3'), 'x');
    const url = assetUrl(files.root + '/audio/a.MP3');
    await expect(new CachedAudioFormatAdapter(files).prepare({ audioUrl: url, fileId: 1, targetFormat: 'mp3' })).resolves.toEqual({
      audioUrl: url,
      relativePath: 'audio/a.MP3',
    });
    expect(conversions()).toEqual([]);
    expect(traces()[0]).toMatch(/^\[audio-format\] ffmpegTranscode=false reason=source_format_matches_target/);
  });

  it('converts a WAV source once to 16 kHz mono and then reuses it', async () => {
    writeFileSync(join(files.root, 'audio/a.wav'), 'x');
    const adapter = new CachedAudioFormatAdapter(files);
    const input = { audioUrl: 'audio/a.wav', fileId: 4, targetFormat: 'wav' as const };
    const first = await adapter.prepare(input);
    expect(first).toEqual({
      audioUrl: assetUrl(files.root + '/audio/transcoded/4.local-16k-mono.wav'),
      relativePath: 'audio/transcoded/4.local-16k-mono.wav',
    });
    expect(conversions()).toEqual([
      { sourcePath: 'audio/a.wav', targetPath: 'audio/transcoded/4.local-16k-mono.wav', targetFormat: 'wav', sampleRate: 16000, channels: 1 },
    ]);
    await expect(adapter.prepare(input)).resolves.toEqual(first);
    expect(conversions()).toHaveLength(1);
    expect(traces().some((t) => t.includes('reason=reuse_cache'))).toBe(true);
  });

  const wavOut = { targetPath: 'audio/transcoded/5.local-16k-mono.wav', targetFormat: 'wav', sampleRate: 16000, channels: 1 } as const;
  const mp3Out = { targetPath: 'audio/transcoded/5.mp3', targetFormat: 'mp3' } as const;
  it.each([
    ['too small', mp3Out, (cache: string) => writeFileSync(cache, '')],
    ['older than its source', mp3Out, (cache: string) => utimesSync(cache, new Date(1000), new Date(1000))],
    // Any folder is at least the WAV's one-byte minimum and newer than the source.
    ['a folder', wavOut, (cache: string) => (rmSync(cache), mkdirSync(cache))],
  ] as const)('converts again over a cache that is %s', async (_n, out, spoil) => {
    writeFileSync(join(files.root, 'audio/a.m4a'), 'x');
    mkdirSync(join(files.root, 'audio/transcoded'));
    const cache = join(files.root, out.targetPath);
    writeFileSync(cache, Buffer.alloc(4096));
    spoil(cache);
    await new CachedAudioFormatAdapter(files).prepare({ audioUrl: 'audio/a.m4a', fileId: 5, targetFormat: out.targetFormat });
    expect(conversions()).toEqual([{ sourcePath: 'audio/a.m4a', ...out }]);
    expect(statSync(cache).isFile()).toBe(true);
  });

  it('deletes a suspiciously small conversion and says how small', async () => {
    writeFileSync(join(files.root, 'audio/a.wav'), 'x');
    convertedBytes = 50_000;
    await expect(
      new CachedAudioFormatAdapter(files).prepare({ audioUrl: 'audio/a.wav', fileId: 6, targetFormat: 'mp3', sourceDurationSeconds: 10 }),
    ).rejects.toThrow('Converted mp3 audio is suspiciously small: 50000 < 80000');
    expect(existsSync(join(files.root, 'audio/transcoded/6.mp3'))).toBe(false);
  });

  it('removes the three cache files of a file', async () => {
    mkdirSync(join(files.root, 'audio/transcoded'));
    for (const n of ['7.local-16k-mono.wav', '7.mp3', '7.wav', '8.mp3']) writeFileSync(join(files.root, 'audio/transcoded', n), 'x');
    await new CachedAudioFormatAdapter(files).deleteCacheForFile(7);
    expect(['7.local-16k-mono.wav', '7.mp3', '7.wav', '8.mp3'].map((n) => existsSync(join(files.root, 'audio/transcoded', n)))).toEqual([
      false, false, false, true,
    ]);
  });
});
