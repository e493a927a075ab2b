import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { WindowBridge } from '../../bridge';
import { DomainHandlerRegistry } from '../../bridge';
import { RecorderBroadcast } from '../../native';
import { recorderHarness, settle, type RecorderHarness } from '../testing/recorder-harness';
import { registerRecorderHandlers } from './recorder-handlers';
import { RecorderBridgeProxy } from './recorder-proxy';

const buffer = (frames = 480, v = 0.25) => ({ samples: Array(frames * 2).fill(v), sample_rate: 48_000, channels: 2 });

let h: RecorderHarness;
afterEach(() => {
  h?.cleanUp();
  vi.useRealTimers();
});

function feedBoth(h: RecorderHarness, count: number) {
  for (let i = 0; i < count; i++) {
    h.clock.advance(10);
    h.microphone.emit(buffer());
    h.system.emit(buffer());
  }
}

describe('starting a session', () => {
  it('ends with no source running and status "idle" when cancelled during start_recording', async () => {
    h = recorderHarness();
    const release = h.microphone.hold('start');
    const starting = h.service.start({ audioSourceMode: 'microphone' });
    await settle();
    await h.service.cancel();
    release();
    await expect(starting).resolves.toEqual({ audioSourceMode: 'microphone' });
    await settle();
    expect(h.microphone.calls.filter((c) => c === 'cancel').length).toBeGreaterThan(0);
    expect(h.microphone.running).toBe(false);
    expect((await h.service.getSessionSnapshot()).status).toBe('idle');
    expect(h.session.isSessionActive).toBe(false);
    expect(h.stream.calls).toEqual([]);
    expect(h.broadcastsOf(RecorderBroadcast.SESSION_STATUS_CHANGED).at(-1)).toMatchObject({ status: 'idle' });
  });

  it.each([
    ['no microphone, from the meeting monitor: system audio only', 'meetingMonitor', (h: RecorderHarness) => void (h.microphone.hardware = false), { audioSourceMode: 'system', microphoneFallback: true, fallbackReason: 'microphoneDeviceMissing' }],
    ['no microphone access, from the meeting monitor', 'meetingMonitor', (h: RecorderHarness) => h.microphone.failing.set('permission', '无法访问麦克风: busy'), { audioSourceMode: 'system', microphoneFallback: true, fallbackReason: 'microphonePermissionDenied' }],
    ['both checks pass', 'meetingMonitor', () => {}, { audioSourceMode: 'microphoneAndSystem' }],
  ])('%s', async (_name, source, prepare, answer: { audioSourceMode: string; microphoneFallback?: boolean }) => {
    h = recorderHarness();
    prepare(h);
    await expect(h.service.start({ audioSourceMode: 'microphoneAndSystem', source })).resolves.toEqual(answer);
    expect((await h.service.getSessionSnapshot())).toEqual({ audioSourceMode: answer.audioSourceMode, source, status: 'recording' });
    const reason = answer.microphoneFallback ? 'meetingFallback' : 'manual';
    expect(h.broadcastsOf(RecorderBroadcast.AUDIO_SOURCE_MODE_CHANGED).at(-1)).toMatchObject({ reason, audioSourceMode: answer.audioSourceMode });
  });

  it.each([
    ['no microphone from the main window', (h: RecorderHarness) => void (h.microphone.hardware = false), 'No microphone detected. Adjust your device and try again.'],
    ['no access from the main window', (h: RecorderHarness) => h.microphone.failing.set('permission', 'x'), 'Microphone permission not enabled, please enable recording permission in system settings'],
    ['the native recorder fails in microphone mode', (h: RecorderHarness) => h.microphone.failing.set('start', '没有找到默认输入设备'), 'Microphone unavailable. Check your microphone device or system permission and try again.'],
  ])('fails: %s', async (_name, prepare, message) => {
    h = recorderHarness();
    prepare(h);
    await expect(h.service.start({ audioSourceMode: 'microphone' })).rejects.toThrow(message);
    expect(h.session.isSessionActive).toBe(false);
    expect((await h.service.getSessionSnapshot()).status).toBe('idle');
  });

  it('passes the system recorder\'s own failure on and leaves no source running', async () => {
    h = recorderHarness();
    h.system.failing.set('start', '没有找到默认输出设备');
    await expect(h.service.start({ audioSourceMode: 'microphoneAndSystem' })).rejects.toBe('没有找到默认输出设备');
    expect(h.microphone.running).toBe(false);
    expect(readdirSync(join(h.files.root, 'audio'))).toEqual([]);
  });

  it('refuses a meeting start while a manual recording runs, which stays intact', async () => {
    h = recorderHarness();
    await h.service.start({ audioSourceMode: 'microphone' });
    await expect(h.service.start({ audioSourceMode: 'microphoneAndSystem', source: 'meetingMonitor' })).rejects.toThrow(
      'Meeting recording failed to start. Try again or retry later.',
    );
    expect(await h.service.getSessionSnapshot()).toEqual({ audioSourceMode: 'microphone', source: 'manual', status: 'recording' });
    expect(h.microphone.running).toBe(true);
    expect(h.system.calls).toEqual([]);
  });
});

describe('completing a session', () => {
  it('saves a single-source session through the native recorder at the chosen path', async () => {
    h = recorderHarness();
    await h.service.start({ audioSourceMode: 'microphone' });
    h.clock.advance(500);
    expect(await h.service.complete()).toBe(1);
    const stop = h.microphone.calls.find((c) => c.startsWith('stop:'))!;
    expect(stop).toBe(`stop:${h.files.root}/audio/rec-1.wav`);
    expect(readdirSync(join(h.files.root, 'audio'))).toEqual(['rec-1.wav']);
    expect(h.created[0]).toMatchObject({ title: 'Untitled Recording', originType: 0, favorite: 0, size: 48, duration: 1 });
    expect(h.created[0]!.url).toBe('asset://localhost/' + encodeURIComponent(`${h.files.root}/audio/rec-1.wav`));
    expect(h.created[0]!.createTime).toBe(h.created[0]!.sourceCreatedTime);
  });

  it('renders a file with the same name when the direct save fails', async () => {
    h = recorderHarness();
    h.microphone.failing.set('stop', '写入失败: disk');
    await h.service.start({ audioSourceMode: 'microphone' });
    for (let i = 0; i < 150; i++) {
      h.clock.advance(10);
      h.microphone.emit(buffer());
    }
    await h.service.complete();
    const wav = readFileSync(join(h.files.root, 'audio/rec-1.wav'));
    expect(wav.length).toBe(44 + 150 * 480 * 4);
    expect(h.created[0]!.duration).toBe(1.5);
  });

  it('renders after any mode switch, even with one source left', async () => {
    h = recorderHarness();
    await h.service.start({ audioSourceMode: 'microphoneAndSystem' });
    feedBoth(h, 20);
    await h.service.setAudioSourceMode({ audioSourceMode: 'system' });
    expect(h.microphone.running).toBe(false);
    for (let i = 0; i < 20; i++) {
      h.clock.advance(10);
      h.system.emit(buffer());
    }
    await h.service.complete();
    expect(h.system.calls.some((c) => c.startsWith('stop:'))).toBe(false);
    expect(readFileSync(join(h.files.root, 'audio/rec-1.wav')).length).toBe(44 + 40 * 480 * 4);
  });

  it('never records a duration below one second', async () => {
    h = recorderHarness();
    await h.service.start({ audioSourceMode: 'microphoneAndSystem' });
    await h.service.complete();
    expect(h.created[0]!.duration).toBe(1);
  });

  it('hands a meeting recording to the automation without waiting, and broadcasts "idle"', async () => {
    h = recorderHarness();
    await h.service.start({ audioSourceMode: 'microphoneAndSystem', source: 'meetingMonitor' });
    feedBoth(h, 10);
    expect(await h.service.completeMeetingRecording()).toBe(1);
    await settle();
    expect(h.automationCalls).toEqual([1]);
    expect(h.broadcastsOf(RecorderBroadcast.SESSION_STATUS_CHANGED).at(-1)).toMatchObject({ status: 'idle', source: 'meetingMonitor' });
  });

  it('offers another place when the library cannot take the file, then resets', async () => {
    h = recorderHarness({ placeChosen: (root) => join(root, 'rescued.wav') });
    const elsewhere = join(h.files.root, 'rescued.wav');
    await h.service.start({ audioSourceMode: 'microphoneAndSystem' });
    feedBoth(h, 100);
    h.files.failRenames(true);
    await expect(h.service.complete()).rejects.toThrow(`It was saved to ${elsewhere}`);
    expect(readFileSync(elsewhere).length).toBe(44 + 1000 * 48 * 4);
    expect(existsSync(join(h.files.root, 'audio/rec-1.wav.part'))).toBe(false);
    expect(h.created).toEqual([]);
    expect((await h.service.getSessionSnapshot()).status).toBe('idle');
  });

  it('keeps the part file when no other place is chosen', async () => {
    h = recorderHarness();
    await h.service.start({ audioSourceMode: 'microphoneAndSystem' });
    feedBoth(h, 10);
    h.files.failRenames(true);
    await expect(h.service.complete()).rejects.toThrow('The recording could not be stored in the library: cannot rename: Read-only file system');
    expect(existsSync(join(h.files.root, 'audio/rec-1.wav.part'))).toBe(true);
  });
});

describe('pausing, the microphone watch and switching', () => {
  beforeEach(() => vi.useFakeTimers());

  it('pauses a microphone session when the microphone goes and restarts its recorder on resume after it is back', async () => {
    h = recorderHarness();
    await h.service.start({ audioSourceMode: 'microphone' });
    h.microphone.hardware = false;
    await vi.advanceTimersByTimeAsync(1000);
    expect((await h.service.getSessionSnapshot()).status).toBe('paused');
    expect(h.broadcastsOf(RecorderBroadcast.MICROPHONE_DEVICE_EVENT).at(-1)).toMatchObject({ kind: 'disconnected', audioSourceMode: 'microphone', restoreAudioSourceMode: 'microphone' });
    h.microphone.hardware = true;
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.broadcastsOf(RecorderBroadcast.MICROPHONE_DEVICE_EVENT).at(-1)).toMatchObject({ kind: 'reconnected', restoreAudioSourceMode: 'microphone' });
    const startsBefore = h.microphone.calls.filter((c) => c === 'start').length;
    await h.service.resume();
    expect(h.microphone.calls.filter((c) => c === 'start').length).toBe(startsBefore + 1);
    expect(h.broadcastsOf(RecorderBroadcast.AUDIO_SOURCE_MODE_CHANGED).at(-1)).toMatchObject({ reason: 'microphoneRestored' });
    expect((await h.service.getSessionSnapshot()).status).toBe('recording');
  });

  it('drops to system audio when the microphone of a mixed session goes', async () => {
    h = recorderHarness();
    await h.service.start({ audioSourceMode: 'microphoneAndSystem' });
    h.microphone.hardware = false;
    await vi.advanceTimersByTimeAsync(1000);
    expect((await h.service.getSessionSnapshot()).audioSourceMode).toBe('system');
    expect(h.broadcastsOf(RecorderBroadcast.AUDIO_SOURCE_MODE_CHANGED).at(-1)).toMatchObject({ reason: 'microphoneDisconnected' });
    expect(h.broadcastsOf(RecorderBroadcast.MICROPHONE_DEVICE_EVENT).at(-1)).toMatchObject({ kind: 'disconnected', audioSourceMode: 'system', restoreAudioSourceMode: 'microphoneAndSystem' });
    h.microphone.hardware = true;
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.broadcastsOf(RecorderBroadcast.MICROPHONE_DEVICE_EVENT).at(-1)).toMatchObject({ kind: 'reconnected', audioSourceMode: 'microphoneAndSystem' });
  });

  it('restores the previous sources when a switch fails', async () => {
    h = recorderHarness();
    vi.useRealTimers();
    await h.service.start({ audioSourceMode: 'microphone' });
    h.system.failing.set('start', '没有找到默认输出设备');
    await expect(h.service.setAudioSourceMode({ audioSourceMode: 'microphoneAndSystem' })).rejects.toBe('没有找到默认输出设备');
    expect((await h.service.getSessionSnapshot()).audioSourceMode).toBe('microphone');
    expect(h.microphone.running).toBe(true);
  });

  // The settings sheet can be confirmed while the microphone's recorder is
  // still opening: the switch applies once the start is done, not lost to it.
  it('switches a session whose start is still under way once it has started', async () => {
    h = recorderHarness();
    vi.useRealTimers();
    const release = h.microphone.hold('start');
    const starting = h.service.start({ audioSourceMode: 'microphone' });
    await settle();
    const switching = h.service.setAudioSourceMode({ audioSourceMode: 'microphoneAndSystem' });
    await settle();
    release();
    await starting;
    await expect(switching).resolves.toEqual({ audioSourceMode: 'microphoneAndSystem' });
    expect((await h.service.getSessionSnapshot())).toMatchObject({ audioSourceMode: 'microphoneAndSystem', status: 'recording' });
    expect([...h.session.sources].sort()).toEqual(['microphone', 'system']);
    expect(h.system.running).toBe(true);
    expect(h.broadcastsOf(RecorderBroadcast.AUDIO_SOURCE_MODE_CHANGED).at(-1)).toMatchObject({ audioSourceMode: 'microphoneAndSystem' });
  });

  it('pauses every recorder and fails with the first failure after all were tried', async () => {
    h = recorderHarness();
    vi.useRealTimers();
    await h.service.start({ audioSourceMode: 'microphoneAndSystem' });
    h.microphone.failing.set('pause', 'mic pause failed');
    await expect(h.service.pause()).rejects.toBe('mic pause failed');
    expect(h.system.calls).toContain('pause');
    expect(h.session.isPaused()).toBe(true);
  });
});

describe('the recorder from another window', () => {
  it('reaches the session through the bridge and gets its errors in the envelope', async () => {
    h = recorderHarness();
    const mainBridge = new WindowBridge(h.hub.transport('main-page'));
    await registerRecorderHandlers(new DomainHandlerRegistry(mainBridge), h.service);
    const proxy = new RecorderBridgeProxy(new WindowBridge(h.hub.transport('meeting-recorder-window')));
    const statuses: string[] = [];
    await proxy.listenSessionStatusChanged((s) => statuses.push(s));
    expect(await proxy.start({ audioSourceMode: 'microphoneAndSystem', source: 'meetingMonitor' })).toEqual({ audioSourceMode: 'microphoneAndSystem' });
    await expect(proxy.start({ audioSourceMode: 'microphone' })).rejects.toThrow('Meeting recording failed to start');
    await proxy.pause();
    expect(await proxy.getSessionSnapshot()).toMatchObject({ status: 'paused', source: 'meetingMonitor' });
    expect(await proxy.getLastSessionRealtimeSummary()).toBeUndefined();
    expect(await proxy.completeMeetingRecording()).toBe(1);
    await settle();
    expect(statuses).toEqual(['recording', 'paused', 'idle']);
  });
});
