// A meeting application (a pacat copy named like one) opens the meeting
// recorder bar in the real program under Xvfb; the reminder turned off in
// the settings window stops the native monitor.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { bursts, click, play, recordingWorld, seedModel, shoot, shots, sql } from './recording-world.mjs';
import { appDataDir, invokeCommand, until, reloadPage } from './webdriver.mjs';

describe('the meeting recorder bar in the program', { timeout: 600_000 }, () => {
  const world = recordingWorld();

  it('opens the bar for a meeting program, records the meeting and hands it over; "Go to Settings" opens the sound settings', async () => {
    const bin = join(world.work, 'bin');
    mkdirSync(bin, { recursive: true });
    const meeting = join(bin, 'zoom');
    copyFileSync(execFileSync('which', ['pacat'], { encoding: 'utf8' }).trim(), meeting);
    chmodSync(meeting, 0o755);
    const opened = join(world.work, 'settings-opened');
    const stub = join(bin, 'gnome-control-center');
    writeFileSync(stub, `#!/bin/sh\necho "$@" > '${opened}'\n`, { mode: 0o755 });
    // Zoom installed as the desktop lists it.
    const program = await world.start({
      extraEnv: { PATH: `${bin}:${process.env.PATH}` },
      seed: (dataDir) => {
        seedModel(dataDir);
        const apps = join(dataDir, '..', 'applications');
        mkdirSync(apps, { recursive: true });
        writeFileSync(join(apps, 'zoom.desktop'), '[Desktop Entry]\nType=Application\nName=Zoom\nExec=zoom %U\n');
      },
    });
    const { session } = program;
    const db = join(appDataDir(program.home), 'tavro.db');
    const main = await session.windowHandle();
    // The recording shortcut stored as the Shortcuts page stores it; the home page binds it when it mounts.
    await reloadPage(session, `localStorage.setItem('tavro.recording.shortcut.v1', JSON.stringify(arguments[0]))`, [
      { accelerator: 'CommandOrControl+Shift+F8', label: 'Ctrl+Shift+F8' },
    ]);
    await until('the binding', async () => ((await invokeCommand(session, 'get_recording_shortcut_registration', {})).value?.registered ? true : null), 20000);
    // The reminder on for Zoom, as the settings page stores it.
    await session.execute(`
      const settings = { enabled: true, selectedApplicationIds: ['zoom'] };
      localStorage.setItem('tavro.meeting-monitor.settings.v1', JSON.stringify(settings));
      window.dispatchEvent(new CustomEvent('tavro-meeting-monitor-settings-changed', { detail: settings }));
    `);
    await session.waitFor(`return window.__tavroAutomation.ports.meetingMonitor.nativeStatus()?.status === 'started'`, { timeoutMs: 20000 });
    const player = spawn(meeting, ['--device=tavro_rec_out', '/dev/zero'], { stdio: 'ignore' });
    try {
      const bar = await until('the bar window', async () => (await session.windowHandles()).find((h) => h !== main) ?? null, 30000);
      await session.switchToWindow(bar);
      await session.waitFor(`return document.querySelector('[data-page="meeting-recorder"]')?.dataset.view === 'prompt'`, { timeoutMs: 20000 });
      const heights = { prompt: await shoot(session, 'prompt-en') };
      await click(session, '[data-control="bar-record"]');
      await session.waitFor(`return document.querySelector('[data-page="meeting-recorder"]')?.dataset.view === 'compliance'`);
      heights.compliance = await shoot(session, 'compliance-en');
      await click(session, '[data-control="bar-start"]');
      await session.waitFor(`return document.querySelector('[data-page="meeting-recorder"]')?.dataset.view === 'collapsed'`, { timeoutMs: 20000 });
      heights.collapsed = await shoot(session, 'collapsed-en');
      // Chinese chosen from the bar's own window, as from any page.
      await session.executeAsync(`await window.__tavroAutomation.ports.preferences.chooseInterfaceLanguage('zh')`);
      await session.waitFor(`return document.querySelector('[data-page="meeting-recorder"]').innerText.includes('记录中')`);
      await shoot(session, 'collapsed-zh');
      // Each view has the window's height it asks for: the collapsed bar is a strip.
      assert.ok(heights.collapsed < heights.prompt && heights.prompt < heights.compliance, JSON.stringify(heights));
      // The recording shortcut pressed during the meeting: the panel refuses a second
      // recording, and its "Go to Settings" opens the system's sound settings.
      await session.switchToWindow(main);
      execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+F8']);
      // Shown once the panel's opening animation is over.
      await session.waitFor(
        `const b = document.querySelector('[data-region="recorder-error"] [data-control="microphone-settings"]');
         return !!b && b.getBoundingClientRect().width > 0 && !b.closest('[class*="-enter"], [class*="-appear"]')`,
        { timeoutMs: 20000 },
      );
      writeFileSync(join(shots, 'program-recorder-panel-refused-zh.png'), await session.screenshot());
      await click(session, '[data-region="recorder-error"] [data-control="microphone-settings"]');
      await until('the settings program', () => (existsSync(opened) ? readFileSync(opened, 'utf8').trim() : null), 15000);
      assert.equal(readFileSync(opened, 'utf8').trim(), 'sound');
      await click(session, '[data-control="panel-close"]');
      await session.switchToWindow(bar);
      assert.equal(await session.execute(`return document.querySelector('[data-page="meeting-recorder"]')?.dataset.view`), 'collapsed');
      await play('tavro_rec_mic', bursts(join(world.work, 'meeting.wav'), [250]));
      await click(session, '[data-control="bar-stop"]');
      await session.waitFor(`return document.querySelector('[data-page="meeting-recorder"]')?.dataset.view === 'ending'`);
      await session.waitFor(`return document.querySelector('[data-page="meeting-recorder"]').innerText.includes('结束记录，开始总结')`);
      await shoot(session, 'ending-zh');
      await click(session, '[data-control="bar-end"]');
      await session.switchToWindow(main);
      // The automation takes the finished meeting recording: its transcription task.
      const [row] = await until('the meeting recording', () => {
        const r = sql(db, `SELECT id, title, originType FROM files WHERE isGuidePreset = 0`);
        return r.length ? r : null;
      }, 30000);
      assert.equal(row.originType, 0);
      const task = await until('its transcription', () => sql(db, `SELECT triggerSource FROM transcription_tasks WHERE fileId = ${row.id}`)[0], 30000);
      assert.equal(task.triggerSource, 'meetingRecordingCompleted');
    } finally {
      player.kill();
    }

    // The reminder turned off on the settings window's General page: main-page stops the native monitor.
    const known = await session.windowHandles();
    await session.executeAsync(`await window.__tavroAutomation.openSettingWindow({ route: '/setting/foundation' })`);
    const setting = await until('the settings window', async () => (await session.windowHandles()).find((h) => !known.includes(h)) ?? null, 20000);
    await session.switchToWindow(setting);
    await session.waitFor(`return document.querySelector('[data-testid="switch-meeting-reminder"]')?.getAttribute('aria-checked') === 'true'`, { timeoutMs: 20000 });
    await click(session, '[data-testid="switch-meeting-reminder"]');
    await session.waitFor(`return document.querySelector('[data-testid="switch-meeting-reminder"]').getAttribute('aria-checked') === 'false'`);
    await session.switchToWindow(main);
    await session.waitFor(`return window.__tavroAutomation.ports.meetingMonitor.nativeStatus()?.status === 'stopped'`, { timeoutMs: 20000 });
    assert.equal((await invokeCommand(session, 'get_meeting_monitor_status', {})).value.status, 'stopped');
    assert.match(program.logText(), /native monitor stop requested \{"enabled":false/);
  });
});
