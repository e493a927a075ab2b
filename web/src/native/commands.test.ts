import { afterEach, describe, expect, it } from 'vitest';
import { NOT_IN_NATIVE_SHELL } from './client';
import * as monitor from './commands/meeting-monitor';
import * as receiver from './commands/receiver';
import * as shortcut from './commands/sentry-shortcut';
import * as engine from './commands/engine';
import * as recorder from './commands/recorder';
import { systemAudioCaptureAdapter } from './capture';
import { installFakeShell, type FakeShell } from './testing/fake-shell';

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.remove();
  shell = undefined;
});

function recordCalls() {
  shell = installFakeShell();
  return shell.calls;
}

describe('command functions', () => {
  it('send vantor_process with audioPath at the top level and nothing else', async () => {
    const calls = recordCalls();
    await engine.vantorProcess('/data/audio/transcoded/a.wav');
    expect(calls).toEqual([{ command: 'vantor_process', args: { audioPath: '/data/audio/transcoded/a.wav' } }]);
  });

  it.each([
    ['stop_recording', () => recorder.stopRecording('/d/audio/a.wav'), { path: '/d/audio/a.wav' }],
    ['start_meeting_monitor', () => monitor.startMeetingMonitor({ selectedApplicationIds: ['zoom'] }), { input: { selectedApplicationIds: ['zoom'] } }],
    ['open_meeting_monitor_permission_settings', () => monitor.openMeetingMonitorPermissionSettings('microphone'), { kind: 'microphone' }],
    ['cancel_transcription_model_download', () => engine.cancelTranscriptionModelDownload('m1'), { input: { modelId: 'm1' } }],
    ['set_sentry_enabled', () => shortcut.setSentryEnabled(false), { enabled: false }],
    ['register_recording_shortcut', () => shortcut.registerRecordingShortcut({ accelerator: 'Ctrl+R', label: 'R' }), { input: { accelerator: 'Ctrl+R', label: 'R' } }],
    ['start_recording', () => recorder.startRecording(), {}],
  ])('send %s with exactly its argument keys', async (name, call, args) => {
    const calls = recordCalls();
    await call();
    expect(calls).toEqual([{ command: name, args }]);
  });

  it('answer the system-audio microphone checks without a native call', async () => {
    const calls = recordCalls();
    await expect(systemAudioCaptureAdapter.checkMicrophoneHardware()).resolves.toBe(true);
    await expect(systemAudioCaptureAdapter.checkMicrophonePermission()).resolves.toBe(true);
    expect(calls).toEqual([]);
  });
});

describe('browser fallbacks', () => {
  const ids = ['zoom', 'webex', 'teams', 'voov', 'discord', 'slack', 'chrome', 'safari', 'dingtalk', 'lark'];

  it.each([
    ['start_meeting_monitor', () => monitor.startMeetingMonitor({ selectedApplicationIds: [] }), { platform: 'browser', status: 'unsupported' }],
    ['stop_meeting_monitor', () => monitor.stopMeetingMonitor(), { platform: 'browser', status: 'stopped' }],
    ['get_meeting_monitor_status', () => monitor.getMeetingMonitorStatus(), { platform: 'browser', status: 'unsupported' }],
    ['list_installed_meeting_monitor_applications', () => monitor.listInstalledMeetingMonitorApplications(), { applicationIds: ids, platform: 'browser' }],
    ['audit_meeting_monitor_permissions', () => monitor.auditMeetingMonitorPermissions(), {
      items: [
        { kind: 'microphone', required: true, status: 'granted' },
        { kind: 'systemAudio', required: false, status: 'notRequired' },
        { kind: 'assistiveAccess', required: false, status: 'notRequired' },
      ],
      platform: 'browser',
    }],
  ])('%s answers its record stamped now', async (_n, call, expected) => {
    const before = Date.now();
    const reply = (await call()) as { updatedAt: number };
    expect(reply).toMatchObject(expected);
    expect(reply.updatedAt).toBeGreaterThanOrEqual(before);
  });

  it('answers nothing for the permission settings and fixed shortcut replies', async () => {
    await expect(monitor.openMeetingMonitorPermissionSettings('microphone')).resolves.toBeNull();
    await expect(shortcut.registerRecordingShortcut({ accelerator: 'A', label: 'B' })).resolves.toEqual({ accelerator: 'A', label: 'B', registered: true });
    await expect(shortcut.clearRecordingShortcut()).resolves.toEqual({ registered: false });
  });

  it('keeps a page-local receiver status', async () => {
    expect((await receiver.getDesktopReceiveMobileFileServiceStatus()).serviceStatus).toBe('stopped');
    expect(await receiver.startDesktopReceiveMobileFileService()).toMatchObject({ serviceStatus: 'started', connectedDeviceCount: 0, receiving: false });
    expect((await receiver.getDesktopReceiveMobileFileServiceStatus()).serviceStatus).toBe('started');
    expect((await receiver.stopDesktopReceiveMobileFileService()).serviceStatus).toBe('stopped');
    expect((await receiver.restartDesktopReceiveMobileFileService()).serviceStatus).toBe('started');
  });

  it('fails every other command with the bridge text', async () => {
    await expect(recorder.startRecording()).rejects.toBe(NOT_IN_NATIVE_SHELL);
    await expect(engine.vantorProcess('/a.wav')).rejects.toBe(NOT_IN_NATIVE_SHELL);
  });
});
