// The settings window as a user meets it, first in English: a recording
// shortcut set on the Shortcuts page by its keys and pressed by another
// program (xdotool) opens the recorder panel in the main window; the
// meeting reminder turned on for Zoom makes a meeting program (a pacat
// named zoom) open the meeting bar, which offers to record. Then Chinese
// picked on the General page turns the main window Chinese, and the same
// steps run again in Chinese.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { seedModel } from '../recording-world.mjs';
import { until } from '../webdriver.mjs';
import { journey } from './world.mjs';

const world = journey('settings');

const TEXT = {
  en: { settings: 'Settings', shortcutsTitle: 'Shortcuts' },
  zh: { settings: '\u8bbe\u7f6e', shortcutsTitle: '\u5feb\u6377\u952e' },
};
// A shortcut per pass, so that the second pass binds anew.
const SHORTCUT = {
  en: { keys: ['\uE009', '\uE008', 'r'], label: 'Ctrl+Shift+R', xdotool: 'ctrl+shift+r' },
  zh: { keys: ['\uE009', '\uE008', 'y'], label: 'Ctrl+Shift+Y', xdotool: 'ctrl+shift+y' },
};

// A meeting program as the monitor knows it: pacat under the name zoom,
// installed as the desktop lists it.
function meetingProgram(bin) {
  mkdirSync(bin, { recursive: true });
  const zoom = join(bin, 'zoom');
  copyFileSync(execFileSync('which', ['pacat'], { encoding: 'utf8' }).trim(), zoom);
  chmodSync(zoom, 0o755);
  return zoom;
}
const seed = (dataDir) => {
  seedModel(dataDir);
  writeFileSync(join(dataDir, '..', 'applications', 'zoom.desktop'), '[Desktop Entry]\nType=Application\nName=Zoom\nExec=zoom %U\n');
};

const panelOpen = () => world.session.execute(`return !!document.querySelector('[data-region="recorder-panel"]')?.getClientRects().length`);

describe('the settings window', { timeout: 540_000 }, () => {
  let zoom;

  // Sets the pass's shortcut on the Shortcuts page and presses it from
  // outside: the main window's recorder panel opens, recording; Cancel ends it.
  async function shortcutPass(lang) {
    const { keys, label, xdotool } = SHORTCUT[lang];
    await world.settingsPage('/setting/shortcut');
    await world.waitFor(`return document.querySelector('h1.tv-settings-page-title')?.textContent === arguments[0]`, { args: [TEXT[lang].shortcutsTitle] });
    await world.click('[data-testid="shortcut-capture"]');
    await world.waitFor(`return document.querySelector('[data-testid="shortcut-capture"]').dataset.capturing === 'true'`);
    await world.keys(...keys);
    await world.waitFor(`return document.querySelector('[data-testid="shortcut-capture"]').textContent === arguments[0]`, { args: [label] });
    await world.shot('shortcut-set');
    await world.inMain();
    assert.equal(await panelOpen(), false);
    // A loaded X server can drop a synthetic press while modifiers are
    // being cleared: press again until the panel shows.
    for (let i = 0; i < 6 && !(await panelOpen()); i += 1) {
      execFileSync('xdotool', ['key', '--clearmodifiers', xdotool]);
      await world.waitFor(`return !!document.querySelector('[data-region="recorder-panel"]')?.getClientRects().length`, { timeoutMs: 5000 }).catch(() => null);
    }
    assert.ok(await panelOpen(), 'the shortcut opened the recorder panel');
    await world.waitFor(`return !!document.querySelector('[data-region="recorder-panel"] .recorder-pause-icon')`, { timeoutMs: 30000 });
    await world.shot('recorder-panel-from-shortcut');
    await world.click('[data-control="cancel"]');
    await world.waitFor(`return !document.querySelector('[data-region="recorder-panel"]')?.getClientRects().length`, { timeoutMs: 60000 });
  }

  // The applications the reminder watches: Zoom, in the row and its picker.
  async function showWatchedApps() {
    await world.waitFor(`return document.querySelector('[data-testid="apps-to-monitor-description"]')?.innerText === 'Zoom'`);
    await world.click('[data-testid="apps-to-monitor"]');
    await world.waitFor(`return !!document.querySelector('[data-testid="apps-to-monitor-options"] input[value="zoom"]:checked')`);
    await world.shot('meeting-reminder-on');
    await world.click('[data-testid="apps-to-monitor"]');
  }

  // A meeting program plays: the bar opens and offers to record.
  async function meetingPass() {
    const known = await world.session.windowHandles();
    const player = spawn(zoom, ['--device=tavro_null_sink', '/dev/zero'], { stdio: 'ignore' });
    try {
      const bar = await world.inNewWindow(known, 30000);
      await world.waitFor(`return document.querySelector('[data-page="meeting-recorder"]')?.dataset.view === 'prompt'`, { timeoutMs: 20000 });
      assert.ok(await world.element('[data-control="bar-record"]'), 'the bar offers to record');
      await world.shot('meeting-bar-offers-to-record');
      const screen = await world.shot('meeting-bar-on-screen', { screen: true });
      // Drawn whole on a screen without a compositor: no corner of its
      // window shows black where the card's rounded corners leave it clear.
      const { x, y, width, height } = await world.windowRect();
      const corners = [[x + 1, y + 1], [x + width - 2, y + 1], [x + 1, y + height - 2], [x + width - 2, y + height - 2]];
      assert.deepEqual(corners.map(([cx, cy]) => world.pixelOf(screen, cx, cy)).filter((c) => c === '#000000'), [], `the bar at ${x},${y} ${width}x${height}`);
      // "Ignore" puts the bar away (its window may close before WebDriver answers the click).
      await world.click('[data-control="bar-ignore"]').catch(() => {});
      await until('the bar to close', async () => !(await world.session.windowHandles()).includes(bar), 30000);
    } finally {
      player.kill();
      await world.inMain();
    }
  }

  it('in English: the shortcut opens the recorder panel and a meeting program opens the bar', async () => {
    zoom = meetingProgram(join(world.work, 'bin'));
    await world.start({ fresh: true, lang: 'en', seed, extraEnv: { PATH: `${join(world.work, 'bin')}:${process.env.PATH}` } });
    await world.finishGuide();
    await world.shot('main-window');
    await shortcutPass('en');

    // The reminder on, on the General page: Zoom, installed, is among the
    // applications it watches from the start.
    await world.settingsPage('/setting/foundation');
    await world.click('[data-testid="switch-meeting-reminder"]');
    await world.waitFor(`return document.querySelector('[data-testid="switch-meeting-reminder"]').getAttribute('aria-checked') === 'true'`);
    await showWatchedApps();
    await meetingPass();
  });

  it('Chinese picked in the settings window turns the main window Chinese', async () => {
    await world.chooseLanguage('zh');
    await world.settingsPage('/setting/foundation');
    await world.shot('general-page');
    await world.inMain();
    await world.waitFor(`return document.querySelector('[data-control="open-settings"]')?.getAttribute('aria-label') === arguments[0]`, { args: [TEXT.zh.settings] });
    await world.shot('main-window');
  });

  it('in Chinese: the same shortcut and meeting steps', async () => {
    await shortcutPass('zh');
    await world.settingsPage('/setting/foundation');
    await showWatchedApps();
    await meetingPass();
    await world.stop();
  });
});
