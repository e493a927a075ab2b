// The summary read model of a window: the snapshot and the visible
// templates loaded into the "summary" slice and kept current from the
// summary events (mirrored from "main-page" into the other windows).
//
// Guaranteed: each event is applied at most once, and one older than the
// last seen for its aggregate not at all (acceptOnce).
// Not guaranteed: that a failed reload is retried (the old projection stays
// until the next event).
import type { Dispatch } from '@reduxjs/toolkit';
import { AcceptOnce, type DomainBuses, type DomainEvent } from '../events';
import { errorText, logError } from '../native';
import { SummaryEventType as E, type SummaryTaskEventPayload } from './summary-events';
import type { SummaryCommandPort } from './summary-port';
import {
  summaryFileDeleted,
  summaryRequestFailed,
  summarySnapshotLoaded,
  templateListFailed,
  templateListLoaded,
  templateListRequested,
} from './summary-slice';

const RELOADING = [E.STARTED, E.TASK_CREATED, E.SUCCEEDED, E.EMPTY, E.RESULT_EDITED] as const;

export class SummaryReadModel {
  private readonly gate = new AcceptOnce();
  private stops: Array<() => void> | undefined;

  constructor(
    private readonly dispatch: Dispatch,
    private readonly port: Pick<SummaryCommandPort, 'init' | 'getSummarySnapshot' | 'listVisibleSummaryTemplates'>,
    private readonly buses: DomainBuses,
  ) {}

  async start(): Promise<() => void> {
    if (!this.stops) {
      const stops: Array<() => void> = (this.stops = []);
      const bus = this.buses.summary;
      const once =
        <P>(react: (e: DomainEvent<P>) => void) =>
        (e: DomainEvent<P>) => {
          if (this.gate.acceptOnce(e)) react(e);
        };
      for (const type of RELOADING) stops.push(bus.subscribe(type, once(() => void this.hydrate())));
      stops.push(
        bus.subscribe(
          E.FAILED,
          once<SummaryTaskEventPayload>((e) => {
            const p = e.payload;
            if (!p?.changedFields?.includes('repaired'))
              this.dispatch(summaryRequestFailed({ fileId: Number(p?.fileId), error: p?.message || p?.errorCode || 'failed' }));
            void this.hydrate();
          }),
        ),
      );
      stops.push(bus.subscribe(E.DELETED, once((e) => void this.dispatch(summaryFileDeleted(Number(e.payload?.fileId))))));
      stops.push(bus.subscribe(E.TEMPLATE_CHANGED, once(() => void this.loadTemplates())));
      await bus.startMirror();
      await this.port.init();
    }
    return () => this.stop();
  }

  stop(): void {
    for (const stop of this.stops ?? []) stop();
    this.stops = undefined;
  }

  async hydrate(): Promise<void> {
    try {
      this.dispatch(summarySnapshotLoaded(await this.port.getSummarySnapshot()));
    } catch (e) {
      logError('[summary-read-model] snapshot projection failed: ' + errorText(e));
    }
  }

  async loadTemplates(): Promise<void> {
    this.dispatch(templateListRequested());
    try {
      this.dispatch(templateListLoaded(await this.port.listVisibleSummaryTemplates()));
    } catch (e) {
      this.dispatch(templateListFailed(errorText(e)));
      logError('[summary-read-model] template projection failed: ' + errorText(e));
    }
  }
}
