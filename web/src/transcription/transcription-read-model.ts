// The transcription read model of a window: the snapshot loaded into the
// "transcription" slice and kept current from the transcription events
// (mirrored from "main-page" into the other windows).
//
// Guaranteed: each event is applied at most once, and one older than the
// last seen for its aggregate not at all (acceptOnce).
// Not guaranteed: that a failed snapshot reload is retried (the old
// projection stays until the next event).
import type { Dispatch } from '@reduxjs/toolkit';
import { AuthEventType } from '../account';
import { AcceptOnce, type DomainBuses, type DomainEvent } from '../events';
import { logError } from '../native';
import type { TranscriptionSettingsStore } from './settings-store';
import { TranscriptionEventType as E, type CreateBlockedPayload, type ModelEventPayload, type TaskEventPayload } from './transcription-events';
import type { TranscriptionCommandPort } from './transcription-port';
import {
  localModelEventReceived,
  transcriptionFileDeleted,
  transcriptionRequestFailed,
  transcriptionSignedOut,
  transcriptionSnapshotLoaded,
} from './transcription-slice';

const RELOADING = [E.TASK_CREATED, E.STATUS_CHANGED, E.SUCCEEDED, E.EMPTY, E.LOST, E.RESULT_EDITED] as const;
const MODEL_EVENTS = [
  E.MODEL_DOWNLOAD_STARTED,
  E.MODEL_DOWNLOAD_PROGRESS,
  E.MODEL_DOWNLOADED,
  E.MODEL_DOWNLOAD_FAILED,
  E.MODEL_DOWNLOAD_CANCELED,
  E.MODEL_REMOVED,
] as const;

const trimmed = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v.trim() : undefined);

export class TranscriptionReadModel {
  private readonly gate = new AcceptOnce();
  private stops: Array<() => void> | undefined;

  constructor(
    private readonly dispatch: Dispatch,
    private readonly port: Pick<TranscriptionCommandPort, 'init' | 'getTranscriptionSnapshot'>,
    private readonly buses: DomainBuses,
    private readonly settings: TranscriptionSettingsStore,
  ) {}

  async start(options: { hydrateReadModel?: boolean } = {}): Promise<() => void> {
    if (!this.stops) {
      const stops: Array<() => void> = (this.stops = []);
      const bus = this.buses.transcription;
      const once =
        <P>(react: (e: DomainEvent<P>) => void) =>
        (e: DomainEvent<P>) => {
          if (this.gate.acceptOnce(e)) react(e);
        };
      for (const type of RELOADING) stops.push(bus.subscribe(type, once(() => void this.hydrate())));
      stops.push(
        bus.subscribe(
          E.FAILED,
          once<TaskEventPayload>((e) => {
            const error = trimmed(e.payload?.message) ?? trimmed(e.payload?.errorCode) ?? 'failed';
            this.dispatch(transcriptionRequestFailed({ fileId: Number(e.payload?.fileId), error }));
            void this.hydrate();
          }),
        ),
      );
      stops.push(bus.subscribe(E.DELETED, once((e) => void this.dispatch(transcriptionFileDeleted(Number(e.payload?.fileId))))));
      stops.push(
        bus.subscribe(
          E.CREATE_BLOCKED,
          once<CreateBlockedPayload>((e) =>
            this.dispatch(transcriptionRequestFailed({ fileId: Number(e.payload?.fileId), error: trimmed(e.payload?.reason) ?? 'runtimeError' })),
          ),
        ),
      );
      for (const type of MODEL_EVENTS)
        stops.push(
          bus.subscribe(
            type,
            once<ModelEventPayload>((e) => {
              const p = e.payload;
              if (!p || typeof p.modelId !== 'string') return;
              this.dispatch(
                localModelEventReceived({
                  modelId: p.modelId,
                  status: p.localModelDownloadStatus,
                  ...(typeof p.progress === 'number' ? { progress: p.progress } : {}),
                  ...(p.message !== undefined ? { message: p.message } : {}),
                }),
              );
              if (type === E.MODEL_DOWNLOADED) this.settings.setDownloadedModel(p.modelId);
            }),
          ),
        );
      stops.push(this.buses.auth.subscribe(AuthEventType.LOGGED_OUT, () => void this.dispatch(transcriptionSignedOut())));
      await Promise.all([bus.startMirror(), this.buses.auth.startMirror()]);
      await this.port.init();
    }
    if (options.hydrateReadModel !== false) await this.hydrate();
    return () => this.stop();
  }

  stop(): void {
    for (const stop of this.stops ?? []) stop();
    this.stops = undefined;
  }

  async hydrate(): Promise<void> {
    try {
      this.dispatch(transcriptionSnapshotLoaded(await this.port.getTranscriptionSnapshot()));
    } catch (e) {
      logError('[transcription-read-model] snapshot projection failed: ' + String(e));
    }
  }
}
