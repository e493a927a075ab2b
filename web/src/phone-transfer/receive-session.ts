// The phone receiver while the "Receive File" dialog is open: started when
// it opens, its status followed (events and a poll every 1500 ms), every
// file it stores added to the library, and stopped when it closes.
//
// Guaranteed: nothing is shown after the dialog closed, even when an answer
// or a listener's registration arrives late (the registration is undone at
// once); the stop command is sent on every close, and the received-file
// listener goes only after it answered, so a file stored during the stop
// still gets its record.
// Thread rule: a page has one thread.
import type { FileCommandPort } from '../files';
import {
  errorText,
  getDesktopReceiveMobileFileServiceStatus,
  listenMobileFileReceived,
  listenReceiveStatusChanged,
  logInfo,
  logWarn,
  restartDesktopReceiveMobileFileService,
  startDesktopReceiveMobileFileService,
  stopDesktopReceiveMobileFileService,
  type DesktopReceiveMobileFileStatus,
  type MobileFileReceivedEvent,
} from '../native';

export const STATUS_POLL_MS = 1500;

export interface ReceiverNative {
  start(): Promise<DesktopReceiveMobileFileStatus>;
  stop(): Promise<DesktopReceiveMobileFileStatus>;
  restart(): Promise<DesktopReceiveMobileFileStatus>;
  status(): Promise<DesktopReceiveMobileFileStatus>;
  listenStatus(handler: (s: DesktopReceiveMobileFileStatus) => void): Promise<() => void>;
  listenReceived(handler: (f: MobileFileReceivedEvent) => void): Promise<() => void>;
}

export const nativeReceiver: ReceiverNative = {
  start: startDesktopReceiveMobileFileService,
  stop: stopDesktopReceiveMobileFileService,
  restart: restartDesktopReceiveMobileFileService,
  status: getDesktopReceiveMobileFileServiceStatus,
  listenStatus: listenReceiveStatusChanged,
  listenReceived: listenMobileFileReceived,
};

export interface ReceiveView {
  status: DesktopReceiveMobileFileStatus;
  busy: boolean;
}

export interface ReceiveUi {
  fileCreated(): void;
  fileFailed(): void;
}

export interface ReceiveSessionDeps {
  fileCommandPort(): FileCommandPort | undefined;
  native?: ReceiverNative;
  now?(): number;
}

export class ReceiveSession {
  private open = false;
  private view: ReceiveView;
  private readonly listeners = new Set<() => void>();
  private poll: ReturnType<typeof setInterval> | undefined;
  private stopStatus: (() => void) | undefined;
  private stopReceived: (() => void) | undefined;
  private ui: ReceiveUi | undefined;
  private generation = 0;
  private readonly native: ReceiverNative;

  constructor(private readonly deps: ReceiveSessionDeps) {
    this.native = deps.native ?? nativeReceiver;
    this.view = { status: this.placeholder('stopped'), busy: false };
  }

  private now(): number {
    return this.deps.now ? this.deps.now() : Date.now();
  }

  private placeholder(serviceStatus: 'starting' | 'stopped', error?: unknown): DesktopReceiveMobileFileStatus {
    return {
      connectedDeviceCount: 0,
      ...(error !== undefined ? { lastError: errorText(error) } : {}),
      receiving: false,
      serviceStatus,
      updatedAt: this.now(),
    };
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };
  getSnapshot = (): ReceiveView => this.view;

  private show(patch: Partial<ReceiveView>, generation = this.generation): void {
    if (!this.open || generation !== this.generation) return;
    this.view = { ...this.view, ...patch };
    for (const l of [...this.listeners]) l();
  }

  /** The dialog opened. */
  openDialog(ui: ReceiveUi): void {
    if (this.open) return;
    this.open = true;
    this.ui = ui;
    const generation = ++this.generation;
    this.show({ status: this.placeholder('starting') });
    this.native.start().then(
      (status) => this.show({ status }, generation),
      (e) => this.show({ status: this.placeholder('stopped', e) }, generation),
    );
    const ask = () =>
      this.native.status().then(
        (status) => this.show({ status }, generation),
        (e) => this.show({ status: this.placeholder('stopped', e) }, generation),
      );
    void ask();
    this.poll = setInterval(() => void ask(), STATUS_POLL_MS);
    const keep = (p: Promise<() => void>, put: (stop: () => void) => void) =>
      p.then(
        (stop) => (this.open && generation === this.generation ? put(stop) : stop()),
        (e) => logWarn('[desktop-receive-mobile-file] listen failed error=' + errorText(e)),
      );
    keep(
      this.native.listenStatus((status) => {
        logInfo(
          `[desktop-receive-mobile-file] status event serviceStatus=${status.serviceStatus} connectedDeviceCount=${status.connectedDeviceCount} receiving=${status.receiving}`,
        );
        this.show({ status }, generation);
      }),
      (stop) => (this.stopStatus = stop),
    );
    keep(this.native.listenReceived((file) => void this.received(file)), (stop) => (this.stopReceived = stop));
  }

  private async received(file: MobileFileReceivedEvent): Promise<void> {
    try {
      const port = this.deps.fileCommandPort();
      if (!port) throw new Error('The file library is not available');
      const id = await port.createMobileTransferredFile(file);
      this.ui?.fileCreated();
      logInfo(`[desktop-receive-mobile-file] file record created id=${id} fileName=${file.fileName}`);
    } catch (e) {
      this.ui?.fileFailed();
      logWarn('[desktop-receive-mobile-file] create file record failed error=' + errorText(e));
    }
  }

  /** "Restart service", offered while stopped. */
  async restart(): Promise<void> {
    const generation = this.generation;
    this.show({ busy: true, status: this.placeholder('starting') }, generation);
    try {
      this.show({ status: await this.native.restart() }, generation);
    } catch (e) {
      this.show({ status: this.placeholder('stopped', e) }, generation);
    } finally {
      this.show({ busy: false }, generation);
    }
  }

  /** The dialog closed. */
  async closeDialog(): Promise<void> {
    if (!this.open) return;
    this.open = false;
    this.generation += 1;
    if (this.poll !== undefined) clearInterval(this.poll);
    this.poll = undefined;
    this.stopStatus?.();
    this.stopStatus = undefined;
    const stopReceived = this.stopReceived;
    this.stopReceived = undefined;
    try {
      await this.native.stop();
      logInfo('[desktop-receive-mobile-file] service stopped after dialog closed');
    } catch (e) {
      logWarn('[desktop-receive-mobile-file] stop service after dialog closed failed error=' + errorText(e));
    } finally {
      stopReceived?.();
    }
  }
}
