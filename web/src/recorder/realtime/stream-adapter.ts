// The live transcription's only way to the engine: one native stream
// command per operation, and the engine's trace log.
import {
  vantorAppendTraceLog,
  vantorStreamAcceptWaveform,
  vantorStreamCreate,
  vantorStreamDestroy,
  vantorStreamGetBufferInfo,
  vantorStreamGetResult,
  vantorStreamInputFinished,
  vantorStreamProcess,
  vantorStreamReset,
  vantorStreamStop,
  type StreamCreateConfig,
  type VantorStreamResult,
} from '../../native';

export interface StreamBufferInfo {
  acceptedSamples?: number;
  processedSamples?: number;
  resultSequence?: number;
}

export interface RealtimeStreamAdapter {
  start(config: StreamCreateConfig): Promise<unknown>;
  acceptWaveform(input: { sampleRate: number; samples: number[]; tryMode: boolean }): Promise<unknown>;
  process(): Promise<unknown>;
  getBufferInfo(): Promise<StreamBufferInfo>;
  getSnapshot(): Promise<Partial<VantorStreamResult>>;
  reset(): Promise<unknown>;
  stop(): Promise<unknown>;
  destroy(): Promise<unknown>;
  // Offered, never called by the driver: the stream ends with stop.
  inputFinished(): Promise<unknown>;
  trace(message: string): Promise<unknown>;
}

export const nativeStreamAdapter: RealtimeStreamAdapter = {
  start: vantorStreamCreate,
  acceptWaveform: vantorStreamAcceptWaveform,
  process: vantorStreamProcess,
  getBufferInfo: vantorStreamGetBufferInfo as () => Promise<StreamBufferInfo>,
  getSnapshot: vantorStreamGetResult,
  reset: vantorStreamReset,
  stop: vantorStreamStop,
  destroy: vantorStreamDestroy,
  inputFinished: vantorStreamInputFinished,
  trace: vantorAppendTraceLog,
};
