import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type CommandArgs, type FakeShell } from '../native/testing/fake-shell';
import { openSettingWindow, openWindow } from './open-window';

let fake: FakeShell | undefined;
afterEach(() => {
  fake?.remove();
  fake = undefined;
  window.location.hash = '';
  vi.restoreAllMocks();
});

function shell(answer: (command: string, args: CommandArgs) => unknown) {
  fake = installFakeShell({ answer });
  return fake.calls;
}

describe('openSettingWindow', () => {
  it('opens the settings window with its configuration and sends the open one the route', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const calls = shell(() => null);
    await openSettingWindow({ route: '/setting/whole', focus: 'wholeAutoSettings' });
    const opened = calls.find((c) => c.command === 'open_window')!;
    expect(opened.args).toEqual({
      config: {
        center: true, height: 638, label: 'setting-main-page', min_height: 638, min_width: 1000, resizable: true,
        title: '设置', url: 'index.html#/setting/whole?focus=wholeAutoSettings', width: 1000,
      },
    });
    expect(calls.find((c) => c.command === 'plugin:event|emit_to')!.args).toEqual({
      target: 'setting-main-page', event: 'setting-window-navigate', payload: { route: '/setting/whole', focus: 'wholeAutoSettings' },
    });
  });

  it('opens /setting without options and sends no navigation', async () => {
    const calls = shell(() => null);
    await openSettingWindow();
    expect((calls.find((c) => c.command === 'open_window')!.args as { config: { url: string } }).config.url).toBe('index.html#/setting');
    expect(calls.some((c) => c.command === 'plugin:event|emit_to')).toBe(false);
  });

  it('opens a window that is not there yet although the navigation finds no window', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    shell((command) => {
      if (command === 'plugin:event|emit_to') throw 'window not found: setting-main-page';
      return null;
    });
    await expect(openSettingWindow({ route: '/setting/about' })).resolves.toBeUndefined();
  });

  it('rethrows a failed open inside the shell', async () => {
    shell((command) => {
      if (command === 'open_window') throw 'window limit reached';
      return null;
    });
    await expect(openSettingWindow({ route: '/setting/about' })).rejects.toBe('window limit reached');
  });

  it('outside the shell moves this page to the route with its focus', async () => {
    await openSettingWindow({ route: '/setting/whole', focus: 'wholeRecordingRealtime' });
    expect(window.location.hash).toBe('#/setting/whole?focus=wholeRecordingRealtime');
  });
});

describe('openWindow', () => {
  it('passes the configuration and rethrows a failure', async () => {
    const calls = shell((command, args) => {
      if ((args as { config?: { label: string } }).config?.label === 'bad') throw 'invalid label';
      return command === 'open_window' ? null : undefined;
    });
    await openWindow({ label: 'meeting-recorder-window', title: 'Tavro Meeting Recorder', url: 'index.html#/meeting-recorder' });
    expect(calls.find((c) => c.command === 'open_window')!.args).toEqual({
      config: { label: 'meeting-recorder-window', title: 'Tavro Meeting Recorder', url: 'index.html#/meeting-recorder' },
    });
    await expect(openWindow({ label: 'bad' })).rejects.toBe('invalid label');
    expect(fake!.logLines()).toContain(
      '[window-ui] openWindow failed label=bad message=invalid label',
    );
  });
});
