// The home page's way into an import: one file from the file dialog, or
// the files dropped on the window, one import at a time, ending in a toast
// and, when a file was created, its detail page.
//
// Thread rule: a page has one thread.
import { errorText, listenDesktopFileDragDrop, logWarn, openDialog } from '../native';
import { ACCEPTED_FORMATS } from './import-format';
import { runImportFlow, type FlowResult, type ImportFlowDeps, type ImportFlowInput } from './import-flow';
import type { ImportSource, InvalidItem } from './import-events';
import { sourceOfPath, type ImportSourceFile } from './import-source';

export type ImportToastText =
  | 'importTransferFailed'
  | 'importSomeImported'
  | 'importSuccessful'
  | 'importUnsupported'
  | 'importTooLong'
  | 'importDiskFull';

// The file service's words for a copy that ran out of room (the system's
// text, which the shell gives in English whatever the interface language).
const DISK_FULL = /No space left on device/;

/** What to tell when nothing was imported: the first file's reason. */
function failureToast(item: InvalidItem | undefined): ImportToastText {
  if (item?.reason === 'unsupportedFormat') return 'importUnsupported';
  if (item?.reason === 'durationExceeded') return 'importTooLong';
  if (item?.reason === 'createFailed' && DISK_FULL.test(item.message ?? '')) return 'importDiskFull';
  return 'importTransferFailed';
}

export interface ImportEntryUi {
  toast(kind: 'success' | 'warning' | 'error', key: ImportToastText): void;
  openFile(fileId: number): void;
  promptForSettings?: ImportFlowInput['promptForSettings'];
}

export interface ImportEntryDeps {
  flow(): ImportFlowDeps | undefined;
  filterName(): string;
  dialogTitle(): string;
  pick?(options: Parameters<typeof openDialog>[0]): Promise<string | string[] | null>;
}

export type EntryOutcome = FlowResult | { feedback: 'cancelled' | 'ignored' | 'failed' };

export class ImportEntry {
  private running = false;
  private ui: ImportEntryUi | undefined;

  constructor(private readonly deps: ImportEntryDeps) {}

  /** The UI that shows the outcome; answers the function that drops it. */
  attach(ui: ImportEntryUi): () => void {
    this.ui = ui;
    let stop: (() => void) | undefined;
    let gone = false;
    listenDesktopFileDragDrop((e) => {
      if (e.kind === 'drop') void this.importPaths(e.paths, 'dragDrop');
    }).then(
      (s) => (gone ? s() : (stop = s)),
      (e) => logWarn('[import] drop listener failed: ' + errorText(e)),
    );
    return () => {
      gone = true;
      stop?.();
      if (this.ui === ui) this.ui = undefined;
    };
  }

  /** "Import File": one file from the dialog. */
  async pickAndImport(): Promise<EntryOutcome> {
    if (this.running) return { feedback: 'ignored' };
    const picked = await (this.deps.pick ?? openDialog)({
      title: this.deps.dialogTitle(),
      multiple: false,
      filters: [{ name: this.deps.filterName(), extensions: [...ACCEPTED_FORMATS] }],
    }).catch((e) => {
      logWarn('[import] file dialog failed: ' + errorText(e));
      return null;
    });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (!path) return { feedback: 'cancelled' };
    return this.importPaths([path], 'picker');
  }

  importPaths(paths: readonly string[], source: ImportSource): Promise<EntryOutcome> {
    return this.run(paths.map(sourceOfPath), source);
  }

  async run(files: readonly ImportSourceFile[], source: ImportSource): Promise<EntryOutcome> {
    if (this.running) return { feedback: 'ignored' };
    const ui = this.ui;
    if (files.length === 0) {
      ui?.toast('error', 'importTransferFailed');
      return { feedback: 'failed' };
    }
    const flow = this.deps.flow();
    if (!flow) {
      ui?.toast('error', 'importTransferFailed');
      return { feedback: 'failed' };
    }
    this.running = true;
    try {
      const result = await runImportFlow(flow, { files, source, ...(ui?.promptForSettings ? { promptForSettings: ui.promptForSettings } : {}) });
      if (result.lastFileId !== undefined) {
        ui?.toast('success', result.feedback === 'partiallyFailed' ? 'importSomeImported' : 'importSuccessful');
        ui?.openFile(result.lastFileId);
      } else if (result.feedback !== 'cancelled') {
        ui?.toast('error', failureToast(result.invalidItems[0]));
      }
      return result;
    } catch (e) {
      logWarn('[import] import failed: ' + errorText(e));
      ui?.toast('error', 'importTransferFailed');
      return { feedback: 'failed' };
    } finally {
      this.running = false;
    }
  }
}
