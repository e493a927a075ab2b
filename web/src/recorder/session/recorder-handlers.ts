// The recorder's window-bridge handlers in "main-page": one per request
// name, each running the port's operation and answering with the envelope.
import type { DomainHandlerRegistry } from '../../bridge';
import { RECORDER_CMD_ERROR, RecorderRequest, type RecorderPort } from '../recorder-port';

export function registerRecorderHandlers(registry: DomainHandlerRegistry, port: RecorderPort): Promise<void> {
  const nothing = async (run: Promise<unknown>) => {
    await run;
    return null;
  };
  return registry.register('recorder', RECORDER_CMD_ERROR, {
    [RecorderRequest.CHECK_MICROPHONE_HARDWARE]: () => port.checkMicrophoneHardware(),
    [RecorderRequest.CHECK_MICROPHONE_PERMISSION]: () => port.checkMicrophonePermission(),
    [RecorderRequest.GET_SESSION_SNAPSHOT]: () => port.getSessionSnapshot(),
    [RecorderRequest.GET_REALTIME_SNAPSHOT]: () => port.getRealtimeSnapshot(),
    [RecorderRequest.GET_LAST_SESSION_REALTIME_SUMMARY]: async () => (await port.getLastSessionRealtimeSummary()) ?? null,
    [RecorderRequest.START]: (p) => port.start((p ?? {}) as never),
    [RecorderRequest.SET_AUDIO_SOURCE_MODE]: (p) => port.setAudioSourceMode((p ?? {}) as never),
    [RecorderRequest.UPDATE_REALTIME_LANGUAGE]: (p) => nothing(port.updateRealtimeLanguage((p ?? {}) as never)),
    [RecorderRequest.PAUSE]: () => nothing(port.pause()),
    [RecorderRequest.RESUME]: () => nothing(port.resume()),
    [RecorderRequest.CANCEL]: () => nothing(port.cancel()),
    [RecorderRequest.COMPLETE]: () => port.complete({}),
    [RecorderRequest.COMPLETE_MEETING_RECORDING]: () => port.completeMeetingRecording(),
  });
}
