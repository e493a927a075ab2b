import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../native/testing/fake-shell';
import { readRecordingShortcut, writeRecordingShortcut } from '../settings';
import { bindRecordingShortcut, unbindRecordingShortcut } from './recording-shortcut-service';
import { bindingOf, captureKeyDown, captureKeyUp, platformOfUserAgent, type KeyPress, type ShortcutPlatform } from './shortcut-keys';

// A key event as the browser gives it: "Ctrl+Shift+KeyR" presses KeyR with Control and Shift held.
function press(text: string, key?: string): KeyPress {
  const parts = text.split('+');
  const code = parts.pop()!;
  const has = (m: string) => parts.includes(m);
  const named: Record<string, string> = { MetaLeft: 'Meta', ShiftLeft: 'Shift', ControlLeft: 'Control', AltLeft: 'Alt', Escape: 'Escape' };
  return {
    code,
    key: key ?? named[code] ?? code.replace(/^Key|^Digit/, '').toLowerCase(),
    ctrlKey: has('Ctrl') || code === 'ControlLeft',
    altKey: has('Alt') || code === 'AltLeft',
    shiftKey: has('Shift') || code === 'ShiftLeft',
    metaKey: has('Meta') || code === 'MetaLeft',
  };
}

const WINDOWS_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
const MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)';

describe('the recording shortcut from keyboard events', () => {
  const other: ShortcutPlatform = platformOfUserAgent(WINDOWS_UA);
  const mac: ShortcutPlatform = platformOfUserAgent(MAC_UA);

  it.each([
    ['Ctrl+C reserved', press('Ctrl+KeyC'), other, { kind: 'reserved' }],
    ['F2 alone reserved', press('F2'), other, { kind: 'reserved' }],
    ['Alt+F4 reserved', press('Alt+F4'), other, { kind: 'reserved' }],
    ['Shift+Delete reserved', press('Shift+Delete'), other, { kind: 'reserved' }],
    ['Super+R reserved', press('Meta+KeyR'), other, { kind: 'reserved' }],
    ['F6 alone waits for a modifier', press('F6'), other, { kind: 'ignore' }],
    ['a modifier alone is ignored', press('ShiftLeft'), other, { kind: 'ignore' }],
    ['a lone Super is ignored while held', press('MetaLeft'), other, { kind: 'ignore' }],
    ['Escape stops capturing', press('Escape'), other, { kind: 'stop' }],
    ['Super+B is not registered as B', press('Meta+KeyB'), other, { kind: 'ignore' }],
    ['Super+Ctrl+B is not registered as Ctrl+B', press('Meta+Ctrl+KeyB'), other, { kind: 'ignore' }],
    ['a key without a main key', press('Ctrl+Numpad1'), other, { kind: 'ignore' }],
    [
      'Ctrl+Shift+R',
      press('Ctrl+Shift+KeyR'),
      other,
      { kind: 'register', binding: { accelerator: 'CommandOrControl+Shift+R', label: 'Ctrl+Shift+R' } },
    ],
    [
      'Ctrl+Alt+ArrowUp with its arrow label',
      press('Ctrl+Alt+ArrowUp'),
      other,
      { kind: 'register', binding: { accelerator: 'CommandOrControl+Alt+ArrowUp', label: 'Ctrl+Alt+↑' } },
    ],
    [
      'Alt+Shift+PrintScreen as PrtScn',
      press('Alt+Shift+PrintScreen'),
      other,
      { kind: 'register', binding: { accelerator: 'Alt+Shift+PrintScreen', label: 'Alt+Shift+PrtScn' } },
    ],
    ['Ctrl+Digit7', press('Ctrl+Digit7'), other, { kind: 'register', binding: { accelerator: 'CommandOrControl+7', label: 'Ctrl+7' } }],
    [
      'macOS: Command+Shift+R with glyphs and no separator',
      press('Meta+Shift+KeyR'),
      mac,
      { kind: 'register', binding: { accelerator: 'CommandOrControl+Shift+R', label: '⌘⇧R' } },
    ],
    [
      'macOS: Control+Option+Backquote',
      press('Ctrl+Alt+Backquote'),
      mac,
      { kind: 'register', binding: { accelerator: 'Control+Alt+Backquote', label: '⌃⌥`' } },
    ],
    ['macOS: Command+C reserved', press('Meta+KeyC'), mac, { kind: 'reserved' }],
    ['macOS: Ctrl+C is free', press('Ctrl+KeyC'), mac, { kind: 'register', binding: { accelerator: 'Control+C', label: '⌃C' } }],
  ])('key down: %s', (_name, event, platform, step) => {
    expect(captureKeyDown(event, platform)).toEqual(step);
  });

  it.each([
    ['a lone Super released is reserved', press('MetaLeft', 'Meta'), { kind: 'reserved' }],
    ['a lone Super released as "OS"', { ...press('MetaLeft'), key: 'OS', metaKey: false }, { kind: 'reserved' }],
    ['F6 released lacks a modifier', press('F6'), { kind: 'needsModifier' }],
    ['Shift released lacks a modifier', { ...press('ShiftLeft'), shiftKey: false }, { kind: 'needsModifier' }],
    ['Ctrl+C released is reserved', press('Ctrl+KeyC'), { kind: 'reserved' }],
    ['Escape released does nothing', press('Escape'), { kind: 'ignore' }],
    ['a combination that registers does nothing on release', press('Ctrl+Shift+KeyR'), { kind: 'ignore' }],
  ])('key up: %s', (_name, event, step) => {
    expect(captureKeyUp(event, 'other')).toEqual(step);
  });

  it('never builds an accelerator that holds the Win key outside macOS', () => {
    for (const code of ['KeyB', 'KeyQ', 'F9', 'Space'])
      for (const mods of ['Meta', 'Meta+Ctrl', 'Meta+Alt+Shift']) expect(bindingOf(press(`${mods}+${code}`), 'other')).toBeUndefined();
  });
});

describe('binding the recording shortcut', () => {
  let fake: FakeShell | undefined;
  afterEach(() => {
    fake?.remove();
    fake = undefined;
    localStorage.clear();
    vi.restoreAllMocks();
  });

  it('stores a binding only after the native side registered it', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const binding = { accelerator: 'CommandOrControl+Shift+R', label: 'Ctrl+Shift+R' };
    fake = installFakeShell({ answer: (command) => (command === 'register_recording_shortcut' ? { ...binding, registered: true } : null) });
    expect(await bindRecordingShortcut(binding)).toBe(true);
    expect(fake.calls.find((c) => c.command === 'register_recording_shortcut')!.args).toEqual({ input: binding });
    expect(readRecordingShortcut()).toEqual(binding);
    fake.remove();

    fake = installFakeShell({
      answer: (command) => {
        if (command === 'register_recording_shortcut') throw 'register recording shortcut failed: key already grabbed';
        return null;
      },
    });
    expect(await bindRecordingShortcut({ accelerator: 'Alt+Shift+K', label: 'Alt+Shift+K' })).toBe(false);
    expect(readRecordingShortcut()).toEqual(binding);
  });

  it('keeps the stored binding when clearing fails, removes it when clearing works', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    writeRecordingShortcut({ accelerator: 'Alt+Shift+K', label: 'Alt+Shift+K' });
    fake = installFakeShell({
      answer: (command) => {
        if (command === 'clear_recording_shortcut') throw 'unregister failed';
        return null;
      },
    });
    expect(await unbindRecordingShortcut()).toBe(false);
    expect(readRecordingShortcut()).toBeDefined();
    fake.remove();
    fake = installFakeShell({ answer: () => ({ registered: false }) });
    expect(await unbindRecordingShortcut()).toBe(true);
    expect(readRecordingShortcut()).toBeUndefined();
  });
});
