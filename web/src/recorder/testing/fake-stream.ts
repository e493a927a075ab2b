// The engine's stream for the tests: every call recorded in order, results
// given by the test.
import type { VantorStreamResult } from '../../native';
import type { RealtimeStreamAdapter } from '../realtime/stream-adapter';

export class FakeStream implements RealtimeStreamAdapter {
  readonly calls: string[] = [];
  readonly accepted: number[][] = [];
  readonly traces: string[] = [];
  readonly configs: Record<string, unknown>[] = [];
  results: Array<Partial<VantorStreamResult>> = [];
  failStart: string | undefined;

  async start(config: Record<string, unknown>) {
    this.calls.push('create');
    this.configs.push(config);
    if (this.failStart) throw this.failStart;
    return 'stream';
  }
  async acceptWaveform(input: { samples: number[] }) {
    this.calls.push('accept');
    this.accepted.push(input.samples);
    return null;
  }
  async process() {
    this.calls.push('process');
    return null;
  }
  async getBufferInfo() {
    this.calls.push('bufferInfo');
    return { acceptedSamples: 0, processedSamples: 0, resultSequence: 0 };
  }
  async getSnapshot() {
    this.calls.push('result');
    return this.results.shift() ?? { text: '', json: null, isEndpoint: false, isFinal: false, segmentId: 0 };
  }
  async reset() {
    this.calls.push('reset');
    return null;
  }
  async stop() {
    this.calls.push('stop');
    return null;
  }
  async destroy() {
    this.calls.push('destroy');
    return null;
  }
  async inputFinished() {
    this.calls.push('inputFinished');
    return null;
  }
  async trace(message: string) {
    this.traces.push(message);
    return null;
  }
}
