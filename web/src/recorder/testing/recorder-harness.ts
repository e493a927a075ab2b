// A recorder of "main-page" over fakes for the tests: two fake native
// recorders, a fake engine stream, models that resolve to paths the test
// controls, a real folder for the files and an in-memory window hub for
// the broadcasts.
import type { FileCommandPort, NewFileRecord } from '../../files';
import { assetUrl } from '../../native';
import { MemoryWindows } from '../../native/testing/memory-windows';
import { normalizeTranscriptionSettings, type TranscriptionSettings } from '../../settings';
import { RecorderBroadcasts } from '../broadcast';
import type { RealtimeModelSource } from '../realtime/realtime-models';
import { RecorderService } from '../session/recorder-service';
import { RecordingSession } from '../session/recording-session';
import { en } from '../locales/en';
import { FakeCapture } from './fake-capture';
import { fakeClock } from './fake-clock';
import { FakeStream } from './fake-stream';
import { nodeRecordingFiles } from './node-recording-files';

export interface HarnessOptions {
  settings?: Partial<TranscriptionSettings>;
  downloadedModels?: string[];
  windowsBranch?: boolean;
  // The absolute path the save dialog answers for a recording the library could not take.
  placeChosen?: (root: string) => string | undefined;
}

export function recorderHarness(options: HarnessOptions = {}) {
  const files = nodeRecordingFiles();
  const microphone = new FakeCapture();
  const system = new FakeCapture();
  const stream = new FakeStream();
  const clock = fakeClock();
  const missing = new Set<string>();
  const created: NewFileRecord[] = [];
  const automationCalls: number[] = [];
  let settings = normalizeTranscriptionSettings({ realtimeTranscriptionDuringRecording: true, ...options.settings });
  const models: RealtimeModelSource = {
    downloadedModelIds: async () => options.downloadedModels ?? ['ggml-small'],
    modelFiles: async (id) => ({ whisperModelPath: `/models/${id}/model.bin`, vadModelPath: '/runtime/vad.bin' }),
    exists: async (p) => !missing.has(p),
  };
  const filePort = {
    createRecordedFile: async (record: NewFileRecord) => {
      created.push(record);
      return created.length;
    },
  } as unknown as FileCommandPort;
  const hub = new MemoryWindows();
  const transport = hub.transport('main-page');
  let names = 0;
  const session = new RecordingSession({
    capture: { microphone, system },
    files,
    locations: { dataDir: async () => files.root, assetUrl },
    realtime: {
      adapter: stream,
      models,
      settings: () => settings,
      sessionLanguage: () => settings.language || 'zh',
      effectiveInterfaceLanguage: () => 'en',
      platform: async () => 'linux',
      text: (key) => en[key],
    },
    title: () => en.recordingDefaultTitle,
    clock,
    newName: () => `rec-${++names}`,
  });
  const service = new RecorderService({
    session,
    broadcasts: new RecorderBroadcasts(transport),
    microphone,
    fileCommandPort: () => filePort,
    meetingRecordingCompleted: (id) => void automationCalls.push(id),
    windowsBranch: () => options.windowsBranch ?? true,
    text: (key, values = {}) => en[key].replace(/\{\{(\w+)\}\}/g, (_w, n: string) => values[n] ?? ''),
    choosePlaceFor: async () => options.placeChosen?.(files.root),
  });
  const broadcastsOf = (name: string) => hub.sent.filter((s) => s.name === name).map((s) => s.payload as Record<string, unknown>);
  return {
    files,
    microphone,
    system,
    stream,
    clock,
    session,
    service,
    created,
    automationCalls,
    hub,
    broadcastsOf,
    missing,
    setSettings: (patch: Partial<TranscriptionSettings>) => void (settings = normalizeTranscriptionSettings({ ...settings, ...patch })),
    cleanUp: () => files.cleanUp(),
  };
}

export type RecorderHarness = ReturnType<typeof recorderHarness>;

/** Lets every queued promise run. */
export const settle = async (rounds = 20) => {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setTimeout(r, 0));
};
