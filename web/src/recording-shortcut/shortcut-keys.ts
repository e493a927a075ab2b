// Which key combinations may become the global recording shortcut, and the
// accelerator and label a combination is registered with. Keys are read by
// their physical code, so the shortcut does not change with the keyboard
// layout.
//
// Guaranteed: a combination the platform keeps for itself (its list below)
// is never offered for registration; outside macOS the Win/Super key never
// joins an accelerator, and a combination holding it is not registered as
// the same combination without it.

/** The part of a keyboard event the rules read. */
export interface KeyPress {
  code: string;
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export type ShortcutPlatform = 'macos' | 'other';

export const platformOfUserAgent = (userAgent: string): ShortcutPlatform =>
  /Macintosh|Mac OS X/.test(userAgent) ? 'macos' : 'other';

interface MainKey {
  accelerator: string;
  label: string;
}

// Named keys: the accelerator name, and the label where it differs.
const NAMED_KEYS: Readonly<Record<string, string>> = {
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  ArrowUp: '↑',
  Backspace: 'Backspace',
  Backquote: '`',
  Comma: ',',
  Delete: 'Delete',
  Enter: 'Enter',
  Escape: 'Esc',
  Home: 'Home',
  Insert: 'Insert',
  Pause: 'Pause',
  Period: '.',
  Power: 'Power',
  PrintScreen: 'PrtScn',
  Semicolon: ';',
  Space: 'Space',
  Tab: 'Tab',
};

/** The main key of a physical key code, or nothing for any other key. */
export function mainKeyOf(code: string): MainKey | undefined {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return { accelerator: letter[1]!, label: letter[1]! };
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return { accelerator: digit[1]!, label: digit[1]! };
  const fn = /^F([1-9]|1[0-9]|2[0-4])$/.exec(code);
  if (fn) return { accelerator: code, label: code };
  const named = NAMED_KEYS[code];
  return named === undefined ? undefined : { accelerator: code, label: named };
}

const MODIFIER_KEYS: ReadonlySet<string> = new Set(['Alt', 'Control', 'Meta', 'OS', 'Shift', 'Super', 'Win']);
const WIN_KEYS: ReadonlySet<string> = new Set(['Meta', 'OS', 'Super', 'Win']);

export const isModifierKey = (press: Pick<KeyPress, 'key'>): boolean => MODIFIER_KEYS.has(press.key);

const RESERVED: Readonly<Record<ShortcutPlatform, ReadonlySet<string>>> = {
  other: new Set([
    'Meta', 'Control+Escape', 'Alt+Tab', 'Alt+Shift+Tab', 'Control+Alt+Tab', 'Meta+Tab', 'Alt+F4', 'Meta+D', 'Meta+M',
    'Meta+Shift+M', 'Meta+Home', 'Meta+Comma', 'Meta+ArrowUp', 'Meta+ArrowDown', 'Meta+ArrowLeft', 'Meta+ArrowRight',
    'Meta+Shift+ArrowLeft', 'Meta+Shift+ArrowRight', 'Meta+Control+ArrowLeft', 'Meta+Control+ArrowRight', 'Meta+L',
    'Meta+E', 'Meta+R', 'Meta+I', 'Meta+S', 'Meta+X', 'Meta+A', 'Meta+P', 'Meta+U', 'Meta+V', 'Meta+Period',
    'Meta+Semicolon', 'Meta+K', 'Meta+W', 'Meta+H', 'Meta+Pause', 'Control+Shift+Escape', 'Shift+Delete',
    'Meta+Control+D', 'Meta+Control+F4', 'PrintScreen', 'Meta+PrintScreen', 'Meta+Shift+S', 'Alt+PrintScreen',
    'Control+N', 'Control+W', 'F2', 'F3', 'F5', 'Alt+ArrowLeft', 'Alt+ArrowRight', 'Control+A', 'Control+C',
    'Control+Insert', 'Control+X', 'Control+V', 'Shift+Insert', 'Control+Z', 'Control+Y', 'Control+F', 'Control+S',
    'Control+O',
  ]),
  macos: new Set([
    'Meta+Q', 'Meta+W', 'Meta+H', 'Meta+M', 'Meta+Comma', 'Meta+Period', 'Meta+Shift+Q', 'Meta+Shift+3', 'Meta+Shift+4',
    'Meta+Shift+5', 'Meta+Shift+6', 'Meta+Alt+Escape', 'Meta+Control+Q', 'Meta+Space', 'Meta+Alt+Space',
    'Meta+Control+Space', 'Meta+Control+Power', 'Meta+Control+F', 'Meta+Tab', 'Meta+Backquote', 'Control+ArrowLeft',
    'Control+ArrowRight', 'Meta+Shift+N', 'Meta+Delete', 'Meta+Alt+Delete', 'Meta+Shift+Delete', 'Meta+L', 'Meta+T',
    'Meta+Shift+T', 'Meta+R', 'Meta+P', 'Meta+S', 'Meta+Shift+S', 'Meta+Z', 'Meta+Shift+Z', 'Meta+A', 'Meta+C',
    'Meta+X', 'Meta+V', 'Meta+F', 'Meta+G', 'Meta+Shift+G', 'Meta+ArrowUp', 'Meta+ArrowDown', 'Meta+K', 'Meta+D',
    'Meta+I', 'Meta+O',
  ]),
};

interface Combination {
  meta: boolean;
  control: boolean;
  alt: boolean;
  shift: boolean;
  main?: MainKey;
}

function combinationOf(press: KeyPress, platform: ShortcutPlatform): Combination {
  return {
    // Released alone, the Win/Super key no longer sets its flag; it still counts.
    meta: press.metaKey || (platform === 'other' && WIN_KEYS.has(press.key)),
    control: press.ctrlKey,
    alt: press.altKey,
    shift: press.shiftKey,
    main: mainKeyOf(press.code),
  };
}

/** The pressed modifiers in the order Meta, Control, Alt, Shift, then the
 *  main key's accelerator name, joined by "+". */
export function combinationText(press: KeyPress, platform: ShortcutPlatform): string {
  const c = combinationOf(press, platform);
  const parts = [c.meta && 'Meta', c.control && 'Control', c.alt && 'Alt', c.shift && 'Shift', c.main?.accelerator];
  return parts.filter((p): p is string => typeof p === 'string').join('+');
}

export const isReservedCombination = (press: KeyPress, platform: ShortcutPlatform): boolean =>
  RESERVED[platform].has(combinationText(press, platform));

export interface ShortcutBinding {
  accelerator: string;
  label: string;
}

/** The accelerator and label of a combination that may be registered, or
 *  nothing: reserved, without a main key, or without a modifier that can
 *  join an accelerator on this platform. */
export function bindingOf(press: KeyPress, platform: ShortcutPlatform): ShortcutBinding | undefined {
  if (isReservedCombination(press, platform)) return undefined;
  const c = combinationOf(press, platform);
  if (!c.main) return undefined;
  const mac = platform === 'macos';
  // Outside macOS the Win key cannot be part of an accelerator; registering
  // what is left would bind another combination than the one pressed.
  if (!mac && c.meta) return undefined;
  const parts: Array<[string, string]> = [];
  if (mac && c.meta) parts.push(['CommandOrControl', '⌘']);
  if (c.control) parts.push(mac ? ['Control', '⌃'] : ['CommandOrControl', 'Ctrl']);
  if (c.alt) parts.push(['Alt', mac ? '⌥' : 'Alt']);
  if (c.shift) parts.push(['Shift', mac ? '⇧' : 'Shift']);
  if (parts.length === 0) return undefined;
  parts.push([c.main.accelerator, c.main.label]);
  return {
    accelerator: parts.map(([a]) => a).join('+'),
    label: parts.map(([, l]) => l).join(mac ? '' : '+'),
  };
}

/** What a key event does to a running capture. */
export type CaptureStep =
  | { kind: 'ignore' }
  | { kind: 'stop' }
  | { kind: 'reserved' }
  | { kind: 'needsModifier' }
  | { kind: 'register'; binding: ShortcutBinding };

const hasModifierFlag = (p: KeyPress) => p.altKey || p.ctrlKey || p.metaKey || p.shiftKey;

export function captureKeyDown(press: KeyPress, platform: ShortcutPlatform): CaptureStep {
  if (press.code === 'Escape' && !hasModifierFlag(press)) return { kind: 'stop' };
  if (isModifierKey(press)) return { kind: 'ignore' };
  if (isReservedCombination(press, platform)) return { kind: 'reserved' };
  const binding = bindingOf(press, platform);
  return binding ? { kind: 'register', binding } : { kind: 'ignore' };
}

export function captureKeyUp(press: KeyPress, platform: ShortcutPlatform): CaptureStep {
  if (press.code === 'Escape' && !hasModifierFlag(press)) return { kind: 'ignore' };
  if (isReservedCombination(press, platform)) return { kind: 'reserved' };
  if (isModifierKey(press) || !bindingOf(press, platform)) return { kind: 'needsModifier' };
  return { kind: 'ignore' };
}
