// Steps of the journeys that take several screens: signing in by an e-mail
// code, an export through the export dialog and the system's save dialog,
// a file picked in the system's open dialog, and reading a Word file back.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { run, sleep, systemPython } from './meeting-world.mjs';
import { until } from '../webdriver.mjs';

// Signs in by an e-mail code in the login modal that `open` brings up (by
// default the shown "Sign In" button of a tab's offer): e-mail, the code
// the fake service sent, sign in; `world` photographs the filled form.
export async function signInByEmail(user, service, email, world, open = () => user.click('[data-testid="summary-state"] button, [data-testid="transcript-idle"] button')) {
  await open();
  // The modal's entrance has been seen to take most of a minute on a
  // machine loaded several times over.
  await user.click('[data-testid="login-email"]', { timeoutMs: 60000 });
  await user.type('[data-testid="login-code-form"] [data-testid="code-form-email"]', email);
  await user.click('[data-testid="login-code-form"] [data-testid="code-form-send"]');
  const code = await until('the e-mail code', () => service.emailCode(email, 'sign_in'), 20000);
  await user.type('[data-testid="login-code-form"] [data-testid="code-form-code"]', code);
  if (world) await world.shot('sign-in');
  await user.click('[data-testid="login-code-form"] [data-testid="code-form-submit"]');
  await user.see('the login modal closed', `return !document.querySelector('[data-testid="login-modal"]')?.getClientRects().length`, { timeoutMs: 60000 });
}

// The program's windows on screen (X ids).
const visibleWindows = (pid) => {
  try {
    // A window gone while xdotool walks the tree is its error, not ours.
    return run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', ''], { stdio: ['ignore', 'pipe', 'ignore'] }).split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

// Whether an X window is a dialog by its window type (the file chooser is;
// a menu or tooltip the program shows meanwhile is not).
const isDialog = (w) => {
  try {
    return run('xprop', ['-id', w, '_NET_WM_WINDOW_TYPE'], { stdio: ['ignore', 'pipe', 'ignore'] }).includes('_NET_WM_WINDOW_TYPE_DIALOG');
  } catch {
    return false;
  }
};

// Answers the system's file dialog that the next step opens: the path
// typed into its name line, then Return. `open` starts it. The dialog is
// the program's new dialog window; a window manager slow to give it the
// focus on a loaded machine is asked to, and where it still does not, the
// focus is set on the dialog directly.
export async function answerFileDialog(program, open, path, { replaceName = true } = {}) {
  const pid = program.pid();
  const ask = (...args) => {
    try {
      return run('xdotool', args, { stdio: ['ignore', 'pipe', 'ignore'], timeout: 5000 });
    } catch {
      return '';
    }
  };
  // The dialog has the keyboard: the window manager made it the active
  // window, or, where it did not, the X server's input focus was set on it.
  const focused = () => ask('getactivewindow') === dialog || ask('getwindowfocus') === dialog;
  const before = new Set(visibleWindows(pid));
  await open();
  const dialog = await until('the file dialog', () => visibleWindows(pid).find((w) => !before.has(w) && isDialog(w)), 60000);
  const done = () => !visibleWindows(pid).includes(dialog);
  // Keys go through the X server's test extension to the focused window,
  // as a keyboard's do: each goes only while the dialog has the keyboard,
  // so that none reaches the program's window once it has gone.
  const key = (...args) => {
    if (done() || !focused()) return false;
    run('xdotool', args);
    return true;
  };
  for (let attempt = 0; attempt < 4 && !done(); attempt += 1) {
    ask('windowactivate', '--sync', dialog);
    if (!focused()) ask('windowfocus', '--sync', dialog);
    if (key('key', '--clearmodifiers', replaceName ? 'ctrl+a' : 'ctrl+l')) await sleep(400);
    if (key('type', '--clearmodifiers', '--delay', '8', path)) await sleep(300);
    key('key', '--clearmodifiers', 'Return');
    await until('the dialog closed', done, 15000).catch(() => {});
  }
  assert.ok(done(), 'the file dialog closed');
}

// Opens the export dialog of the shown file (its recording settings'
// "Export"), chooses what and how, and saves it to `target`.
export async function exportThroughDialogs(user, world, { kind, format, target, step, labels = {} }) {
  const l = { export: 'Export', file: 'Export File', ...labels };
  await user.click('[data-control="recording-settings"]');
  await user.click('.ant-modal button, .ant-popover button', { text: l.export });
  await user.find('[data-testid="export-dialog"]');
  await user.click('[data-testid="export-dialog"] .ant-radio-button-wrapper', { text: kind });
  await user.click('[data-testid="export-dialog"] .ant-radio-wrapper', { text: format, partial: true });
  await world.shot(step);
  await answerFileDialog(world.program, () => user.click('.ant-modal:has([data-testid="export-dialog"]) button', { text: l.file }), target);
  await until(`${target} written`, () => existsSync(target), 20000);
  await user.see('the export dialog closed', `return !document.querySelector('.ant-modal-wrap:not([style*="display: none"]) [data-testid="export-dialog"]')`);
}

// Paragraph texts and style names of a Word file, read by python3-docx.
export function readDocx(file) {
  const script = `
import json, sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
print(json.dumps([{'text': ''.join(t.text or '' for t in p._p.iter(qn('w:t'))), 'style': p.style.name} for p in d.paragraphs]))
`;
  return JSON.parse(run(systemPython, ['-c', script, file]));
}
