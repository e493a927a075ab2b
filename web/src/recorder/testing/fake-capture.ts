// A native recorder for the tests: every call recorded, any operation made
// to fail or to wait, captured buffers delivered by the test.
import { writeFileSync } from 'node:fs';
import type { AudioDataPayload, CaptureAdapter } from '../../native';

type Operation = 'start' | 'stop' | 'pause' | 'resume' | 'cancel';

export class FakeCapture implements CaptureAdapter {
  readonly calls: string[] = [];
  readonly failing = new Map<Operation | 'hardware' | 'permission', string>();
  hardware = true;
  running = false;
  private readonly held = new Map<Operation, { gate: Promise<void>; open: () => void }>();
  private readonly handlers = new Set<(p: AudioDataPayload) => void>();
  // What stop writes at its path (a tiny WAV unless a test says otherwise).
  stopBytes: Uint8Array = new Uint8Array(48);

  /** The next call of `op` waits until the returned function is called. */
  hold(op: Operation): () => void {
    let open!: () => void;
    const gate = new Promise<void>((r) => (open = r));
    this.held.set(op, { gate, open });
    return () => {
      this.held.delete(op);
      open();
    };
  }

  private async run(op: Operation): Promise<void> {
    this.calls.push(op);
    const held = this.held.get(op);
    if (held) await held.gate;
    const failure = this.failing.get(op);
    if (failure !== undefined) throw failure;
  }

  async checkMicrophoneHardware() {
    this.calls.push('hardware');
    if (this.failing.has('hardware')) throw this.failing.get('hardware');
    return this.hardware;
  }
  async checkMicrophonePermission() {
    this.calls.push('permission');
    if (this.failing.has('permission')) throw this.failing.get('permission');
    return true;
  }
  async start() {
    await this.run('start');
    this.running = true;
    return null;
  }
  async stop(path: string) {
    this.calls.push('stop:' + path);
    const failure = this.failing.get('stop');
    if (failure !== undefined) throw failure;
    writeFileSync(path, this.stopBytes);
    this.running = false;
    return path;
  }
  async pause() {
    await this.run('pause');
    return null;
  }
  async resume() {
    await this.run('resume');
    return null;
  }
  async cancel() {
    await this.run('cancel');
    this.running = false;
    return null;
  }
  async isRecording() {
    return this.running;
  }
  async isPaused() {
    return false;
  }
  async listenAudioData(handler: (p: AudioDataPayload) => void) {
    this.handlers.add(handler);
    return () => void this.handlers.delete(handler);
  }
  async listenStatusChanged() {
    return () => {};
  }
  emit(payload: AudioDataPayload): void {
    for (const h of [...this.handlers]) h(JSON.parse(JSON.stringify(payload)));
  }
  listenerCount(): number {
    return this.handlers.size;
  }
}
