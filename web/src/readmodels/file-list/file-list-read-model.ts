// The file list of a window, loaded once and then kept current from domain
// events alone (mirrored from "main-page" into the other windows).
//
// Guaranteed: each event is applied once (acceptOnce); of the projections
// of one file, only the latest started writes its item, and a full load
// never overwrites an item written by a projection that started after it.
// Not guaranteed: that a failed projection is retried (the old item stays).
import { freeze, type Dispatch } from '@reduxjs/toolkit';
import { AcceptOnce, type DomainBuses, type DomainEvent } from '../../events';
import { FileEventType, type FileCommandPort } from '../../files';
import { validSortOption } from '../../settings';
import { projectFileListItem } from './projection';
import {
  EMPTY_SNAPSHOT,
  type GuideState,
  type GuideStatePort,
  type SummarySnapshotPort,
  type TranscriptionSnapshotPort,
} from './snapshots';
import { hydrateFileList as hydrateAction, removeFileListItem, setFileListSortOption, upsertFileListItem } from './transfer-slice';

export interface FileListPorts {
  fileCommandPort: FileCommandPort;
  // Until their services exist, files show no task, result or guide state.
  guidePresetPort?: GuideStatePort;
  transcriptionCommandPort?: TranscriptionSnapshotPort;
  summaryCommandPort?: SummarySnapshotPort;
}

const TRANSCRIPTION_EVENTS = [
  'domain:transcription-task-created',
  'domain:transcription-succeeded',
  'domain:transcription-empty',
  'domain:transcription-failed',
  'domain:transcription-lost',
  'domain:transcription-status-changed',
  'domain:transcription-result-edited',
  'domain:transcription-deleted',
] as const;
const SUMMARY_EVENTS = [
  'domain:summary-task-created',
  'domain:summary-succeeded',
  'domain:summary-empty',
  'domain:summary-failed',
  'domain:summary-result-edited',
  'domain:summary-deleted',
] as const;

const fileIdOf = (e: DomainEvent) => Number((e.payload as { fileId?: unknown } | undefined)?.fileId);

export class FileListReadModel {
  private readonly gate = new AcceptOnce();
  private ticket = 0;
  private readonly latestStarted = new Map<number, number>();
  private readonly lastWritten = new Map<number, number>();
  private stops: Array<() => void> | undefined;

  constructor(
    private readonly dispatch: Dispatch,
    private readonly ports: FileListPorts,
    private readonly buses: DomainBuses,
  ) {}

  /** Starts the mirrors and the handlers (once until stopped) and loads the
   *  list unless told not to. Answers the function that stops it. */
  async start(options: { hydrateReadModel?: boolean } = {}): Promise<() => void> {
    if (!this.stops) {
      this.stops = [];
      const once =
        <E extends DomainEvent>(react: (e: E) => void) =>
        (e: E) => {
          if (this.gate.acceptOnce(e)) react(e);
        };
      const stops = this.stops;
      const { file, transcription, summary } = this.buses;
      for (const type of [FileEventType.CREATED, FileEventType.UPDATED, FileEventType.RENAMED])
        stops.push(file.subscribe(type, once((e) => void this.project(fileIdOf(e)))));
      stops.push(
        file.subscribe(
          FileEventType.PARAMS_CHANGED,
          once((e) => {
            // A mirrored record is another window's JSON: checked, not trusted.
            const sortOption = validSortOption(e.payload && 'sortOption' in e.payload ? e.payload.sortOption : undefined);
            if (sortOption) this.dispatch(setFileListSortOption(sortOption));
            else void this.project(fileIdOf(e));
          }),
        ),
      );
      stops.push(file.subscribe(FileEventType.DELETED, once((e) => this.remove(fileIdOf(e)))));
      for (const type of TRANSCRIPTION_EVENTS) stops.push(transcription.subscribe(type, once((e) => void this.project(fileIdOf(e)))));
      for (const type of SUMMARY_EVENTS) stops.push(summary.subscribe(type, once((e) => void this.project(fileIdOf(e)))));
      await Promise.all([this.buses.file.startMirror(), this.buses.transcription.startMirror(), this.buses.summary.startMirror()]);
    }
    if (options.hydrateReadModel !== false) await this.hydrate();
    return () => this.stop();
  }

  stop(): void {
    for (const stop of this.stops ?? []) stop();
    this.stops = undefined;
  }

  private async snapshots() {
    const [transcription, summary] = await Promise.all([
      this.ports.transcriptionCommandPort?.getTranscriptionSnapshot() ?? Promise.resolve(EMPTY_SNAPSHOT),
      this.ports.summaryCommandPort?.getSummarySnapshot() ?? Promise.resolve(EMPTY_SNAPSHOT),
    ]);
    // The guide's state is read last: the guide writes its next step right
    // after the result event that started this read, and a state read at
    // the event would put the item back a step after the guide stored it.
    const guide = (await this.ports.guidePresetPort?.getGuideState()) as GuideState | undefined;
    return [transcription, summary, guide] as const;
  }

  async hydrate(): Promise<void> {
    const ticket = ++this.ticket;
    const [files, [transcription, summary, guide]] = await Promise.all([this.ports.fileCommandPort.hydrateForDevice(), this.snapshots()]);
    const keep = [...this.lastWritten].filter(([, written]) => written > ticket).map(([id]) => id);
    // Frozen before the store sees them, as it would freeze them itself:
    // handed over so, it need not walk every new item looking for drafts
    // (for ten thousand files that walk took longer than the load).
    const items = freeze(
      files.items.map((f) => projectFileListItem(f, transcription, summary, guide)),
      true,
    );
    this.dispatch(hydrateAction({ items, sortOption: files.sortOption, keep }));
  }

  /** Recomputes one file's item; answers whether it wrote. */
  async project(fileId: number): Promise<boolean> {
    if (!Number.isFinite(fileId)) return false;
    const ticket = ++this.ticket;
    this.latestStarted.set(fileId, ticket);
    try {
      const [file, [transcription, summary, guide]] = await Promise.all([
        this.ports.fileCommandPort.loadFileMeta(fileId),
        this.snapshots(),
      ]);
      if (this.latestStarted.get(fileId) !== ticket) return false;
      this.lastWritten.set(fileId, ticket);
      if (!file) this.dispatch(removeFileListItem(fileId));
      else this.dispatch(upsertFileListItem(projectFileListItem(file, transcription, summary, guide)));
      return true;
    } catch (e) {
      console.error('[file-list-read-model] project item failed:', e);
      return false;
    }
  }

  private remove(fileId: number): void {
    if (!Number.isFinite(fileId)) return;
    const ticket = ++this.ticket;
    this.latestStarted.set(fileId, ticket);
    this.lastWritten.set(fileId, ticket);
    this.dispatch(removeFileListItem(fileId));
  }
}
