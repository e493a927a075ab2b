// AI failure facts: what failed for which file, reported by the automation
// and by the pages, and shown as a toast while the user views that file.
//
// Guaranteed: a fact is shown at most once (its id is remembered among the
// last 200 shown) and only while its file is the one the user views.
// Thread rule: a page has one thread.

export type FailureKind = 'transcription' | 'summary';
export type FailureSource = 'domainEvent' | 'createRejected' | 'runtimeException';

export interface FailureFact {
  factId: string;
  fileId: number;
  kind: FailureKind;
  reason: string;
  source: FailureSource;
}

export const SHOWN_FACTS_KEPT = 200;

/** The id of a fact that no event carries. */
export function newFactId(kind: FailureKind, source: FailureSource, fileId: number, reason: string | undefined, now = Date.now()): string {
  return `ai-failure:${kind}:${source}:${fileId}:${reason || 'unknown'}:${now}:${Math.random().toString(36).slice(2)}`;
}

type Listener = (fact: FailureFact) => void;

export class AiFailureFacts {
  private readonly listeners = new Set<Listener>();
  private viewed: { fileId: number } | undefined;

  report(fact: FailureFact): void {
    for (const listener of [...this.listeners]) listener(fact);
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** The page shows this file; the answer clears that (when still so). */
  registerViewedFile(fileId: number): () => void {
    const entry = { fileId };
    this.viewed = entry;
    return () => {
      if (this.viewed === entry) this.viewed = undefined;
    };
  }

  viewedFileId(): number | undefined {
    return this.viewed?.fileId;
  }
}

/** The page's listener: which facts become a toast. */
export class ShownFacts {
  private readonly ids: string[] = [];

  /** True once for a fact of the viewed file, never again for its id. */
  take(fact: FailureFact, viewedFileId: number | undefined): boolean {
    if (viewedFileId === undefined || fact.fileId !== viewedFileId || this.ids.includes(fact.factId)) return false;
    this.ids.push(fact.factId);
    if (this.ids.length > SHOWN_FACTS_KEPT) this.ids.shift();
    return true;
  }
}

/** The toast's key and its text's key. */
export const toastOf = (fact: FailureFact) => ({
  key: 'ai-failure:' + fact.factId,
  textKey: fact.kind === 'transcription' ? 'aiTranscriptionFailureToast' : 'aiSummaryFailureToast',
});
