// The recorder's part in a window: its port (the one recording session in
// main-page, the window-bridge proxy elsewhere), the "recorder" slice and
// its texts; in main-page the "recorder-command:*" handlers.
import {
  assetUrl,
  microphoneCaptureAdapter,
  osPlatform,
  saveDialog,
  systemAudioCaptureAdapter,
  takesWindowsBranch,
} from '../native';
import { MeetingRecordingEventType } from '../automation';
import { createNativeAppDataFiles } from '../files';
import { readTranscriptionSettings } from '../settings';
import { defaultTaskParams, detectEnginePlatform, interfaceBasedLanguage } from '../transcription';
import { languageSettingOfState, type FeatureDescriptor, type StartupContext } from '../wiring';
import { RecorderBroadcasts } from './broadcast';
import { RECORDER_LOCALES, recorderText } from './locale-text';
import { RecorderPanelController } from './panel/panel-controller';
import { recorderSlice, type RecorderState } from './panel/recorder-slice';
import { nativeRealtimeModels } from './realtime/realtime-models';
import { nativeStreamAdapter } from './realtime/stream-adapter';
import type { RecorderPort } from './recorder-port';
import { registerRecorderHandlers } from './session/recorder-handlers';
import { RecorderBridgeProxy } from './session/recorder-proxy';
import { RecorderService } from './session/recorder-service';
import { RecordingSession } from './session/recording-session';
import { createNativeRecordingFiles } from './spill/recording-files';

declare module '../wiring' {
  interface WindowPorts {
    recorderPort?: RecorderPort;
    // main-page: the Record button's and the recorder panel's rules.
    recorderPanel?: RecorderPanelController;
  }
  interface WindowState {
    recorder: RecorderState;
  }
}

/** The interface-language setting in force in this window. */
export const languageSettingOf = (ctx: StartupContext): string => languageSettingOfState(ctx.store.getState());

async function createRecorderService(ctx: StartupContext): Promise<RecorderService> {
  const lang = () => languageSettingOf(ctx);
  const data = createNativeAppDataFiles();
  const platform = await osPlatform().catch(() => undefined);
  const session = new RecordingSession({
    capture: { microphone: microphoneCaptureAdapter, system: systemAudioCaptureAdapter },
    files: createNativeRecordingFiles(),
    locations: { dataDir: () => data.dataDir(), assetUrl },
    realtime: {
      adapter: nativeStreamAdapter,
      models: nativeRealtimeModels(() => ctx.ports.transcriptionCommandPort),
      settings: () => ctx.ports.transcriptionSettings?.getSnapshot() ?? readTranscriptionSettings(),
      sessionLanguage: () => defaultTaskParams(ctx.ports.transcriptionSettings?.getSnapshot() ?? readTranscriptionSettings(), lang(), []).language ?? interfaceBasedLanguage(lang()),
      effectiveInterfaceLanguage: () => interfaceBasedLanguage(lang()),
      platform: detectEnginePlatform,
      text: (key) => recorderText(lang(), key),

    },
    title: () => recorderText(lang(), 'recordingDefaultTitle'),
  });
  return new RecorderService({
    session,
    broadcasts: new RecorderBroadcasts(ctx.bridge.transport),
    microphone: microphoneCaptureAdapter,
    fileCommandPort: () => ctx.ports.fileCommandPort,
    meetingRecordingCompleted: (fileId) =>
      void ctx.buses.file.publish(MeetingRecordingEventType.COMPLETED, { fileId }, { aggregateId: 'file:' + fileId }),
    windowsBranch: () => takesWindowsBranch(platform),
    text: (key, values) => recorderText(lang(), key, values),
    async choosePlaceFor(suggestedName) {
      const path = await saveDialog({
        title: recorderText(lang(), 'recordingSaveDialogTitle'),
        defaultPath: suggestedName,
        // fixed-text: the format's own name.
        filters: [{ name: 'WAV', extensions: ['wav'] }],
      });
      return path ?? undefined;
    },
  });
}

export const recorderFeature: FeatureDescriptor = {
  name: 'recorder',
  slices: [recorderSlice],
  locales: RECORDER_LOCALES,
  steps: {
    async ports(ctx) {
      if (!ctx.isMain) {
        ctx.ports.recorderPort = new RecorderBridgeProxy(ctx.bridge);
        return;
      }
      const port = await createRecorderService(ctx);
      ctx.ports.recorderPort = port;
      const lang = () => languageSettingOf(ctx);
      ctx.ports.recorderPanel = new RecorderPanelController({
        dispatch: ctx.store.dispatch,
        state: () => ctx.store.getState().recorder,
        port,
        broadcasts: new RecorderBroadcasts(ctx.bridge.transport),
        fileCommandPort: () => ctx.ports.fileCommandPort,
        transcriptionPort: () => ctx.ports.transcriptionCommandPort,
        transcriptionSettings: () => ctx.ports.transcriptionSettings?.getSnapshot() ?? readTranscriptionSettings(),
        languageSetting: lang,
        effectiveInterfaceLanguage: () => interfaceBasedLanguage(lang()),
        text: (key, values) => recorderText(lang(), key, values),
      });
    },
    handlers: (ctx) => registerRecorderHandlers(ctx.handlers, ctx.ports.recorderPort!),
  },
};
