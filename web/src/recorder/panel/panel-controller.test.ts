// The panel's steps over the real recorder service (fake native recorders).
import { configureStore } from '@reduxjs/toolkit';
import { afterEach, describe, expect, it } from 'vitest';
import { normalizeTranscriptionSettings } from '../../settings';
import { RecorderBroadcasts } from '../broadcast';
import { en } from '../locales/en';
import { recorderHarness, settle, type RecorderHarness } from '../testing/recorder-harness';
import { RecorderPanelController, type PanelUi } from './panel-controller';
import { recorderSlice } from './recorder-slice';

let h: RecorderHarness;
afterEach(() => h?.cleanUp());

function panelOver(h: RecorderHarness) {
  const store = configureStore({ reducer: recorderSlice.reducer });
  const said: string[] = [];
  const ui: PanelUi = {
    info: (text) => void said.push(text),
    warning: (text) => void said.push(text),
    success: (text) => void said.push(text),
    error: (text) => void said.push(text),
    confirm: async () => true,
  };
  const controller = new RecorderPanelController({
    dispatch: store.dispatch,
    state: () => store.getState(),
    port: h.service,
    broadcasts: new RecorderBroadcasts(h.hub.transport('main-page')),
    fileCommandPort: () => undefined,
    transcriptionPort: () => undefined,
    transcriptionSettings: () => normalizeTranscriptionSettings({}),
    languageSetting: () => 'en',
    effectiveInterfaceLanguage: () => 'en',
    text: (key) => en[key],
  });
  const stop = controller.mount(ui);
  return { store, controller, said, stop };
}

describe('the settings sheet confirmed while the recording starts', () => {
  it.each([
    ['microphone and system audio', { systemAudio: true, microphoneToo: true }, 'microphoneAndSystem', ['microphone', 'system']],
    ['system audio alone', { systemAudio: true, microphoneToo: false }, 'system', ['system']],
  ])('records %s once the start is done', async (_name, switches, mode, sources) => {
    h = recorderHarness();
    const { store, controller, stop } = panelOver(h);
    await settle();
    const release = h.microphone.hold('start');
    const pressed = controller.pressRecordButton();
    await settle();
    expect(store.getState().sessionStatus).toBe('starting');
    const applied = controller.applySheet({ ...switches, language: 'en' });
    await settle();
    release();
    await pressed;
    await expect(applied).resolves.toBe(true);
    await settle();
    expect(store.getState()).toMatchObject({ sessionStatus: 'recording', audioSourceMode: mode });
    expect([...h.session.sources].sort()).toEqual(sources);
    expect(h.system.running).toBe(true);
    stop();
  });
});
