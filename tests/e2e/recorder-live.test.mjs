// Live words while recording, and the global recording shortcut, in the
// real program under Xvfb.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { bursts, click, play, recordingWorld } from './recording-world.mjs';
import { invokeCommand, until, reloadPage } from './webdriver.mjs';

describe('live words and the recording shortcut in the program', { timeout: 600_000 }, () => {
  const world = recordingWorld();

  it('shows live words while it records', async () => {
    const program = await world.start();
    const { session } = program;
    await session.execute(`localStorage.setItem('tavro.transcription.settings.v1', JSON.stringify({ realtimeTranscriptionDuringRecording: true, languageMode: 'manual', language: 'en' }))`);
    await session.executeAsync(`return window.__tavroAutomation.ports.recorderPort.start({ audioSourceMode: 'microphone' })`);
    await session.waitFor(`return window.__tavroAutomation.getState().recorder.realtimeSnapshot?.status === 'ready'`, { timeoutMs: 30000 });
    await play('tavro_rec_mic', bursts(join(world.work, 'live.wav'), [250, 550, 250, 550]));
    const text = await session.waitFor(
      `const s = window.__tavroAutomation.getState().recorder.realtimeSnapshot;
       const t = [...s.historySegments, ...s.confirmedSegments, ...s.unconfirmedSegments].map((x) => x.text).join(' ');
       return /alpha|delta/.test(t) ? t : null`,
      { timeoutMs: 30000 },
    );
    assert.match(text, /alpha|delta/);
    await session.executeAsync(`await window.__tavroAutomation.ports.recorderPort.cancel()`);
  });

  it('binds the stored recording shortcut again at start; pressing it opens the panel and records', async () => {
    const program = await world.start();
    const { session } = program;
    const binding = { accelerator: 'CommandOrControl+Shift+F8', label: 'Ctrl+Shift+F8' };
    // Stored as the Shortcuts page stores it; the home page binds it when it mounts.
    await reloadPage(session, `localStorage.setItem('tavro.recording.shortcut.v1', JSON.stringify(arguments[0]))`, [binding]);
    await until('the binding', async () => ((await invokeCommand(session, 'get_recording_shortcut_registration', {})).value?.registered ? true : null), 20000);
    assert.equal(await session.execute(`return window.__tavroAutomation.getState().recorder.isOpenRecorder`), false);
    // Pressed as from another program: the X server hands it to the key grab.
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+F8']);
    await session.waitFor(
      `const r = window.__tavroAutomation.getState().recorder; return r.isOpenRecorder && r.sessionStatus === 'recording' && r.audioSourceMode === 'microphone'`,
      { timeoutMs: 30000 },
    );
    // A second press while recording only shows the panel again.
    await click(session, '[data-control="panel-close"]');
    await session.waitFor(`return !window.__tavroAutomation.getState().recorder.isOpenRecorder`);
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+F8']);
    await session.waitFor(`return window.__tavroAutomation.getState().recorder.isOpenRecorder`, { timeoutMs: 20000 });
    assert.equal(await session.execute(`return window.__tavroAutomation.getState().recorder.sessionStatus`), 'recording');
    await click(session, '[data-control="cancel"]');
    // A failure names the status it stayed in: a click that missed leaves
    // 'recording', a cancel that hangs 'cancelling'.
    await session.waitForValue(`return window.__tavroAutomation.getState().recorder.sessionStatus`, 'idle', { timeoutMs: 60000 });
  });
});
