// Which events and refusals are failures the user is told about: not a
// cancellation, not a start-up repair, not a refusal that only says the
// work was not possible now.
import type { DomainEvent } from '../events';
import { newFactId, type FailureFact } from './failure-facts';

const SILENT_SUMMARY_REASONS: ReadonlySet<string> = new Set(['cancelled', 'modeUnavailable', 'modelMissing', 'noTranscript', 'taskAlreadyRunning']);
const CREATE_BLOCKED_REASONS: ReadonlySet<string> = new Set(['fileUnavailable', 'runtimeError']);
const CREATE_REJECTED_REASONS: ReadonlySet<string> = new Set(['fileUnavailable', 'promptUnavailable']);

type Payload = Record<string, unknown> | undefined;
const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);

function base(e: DomainEvent): { fileId: number; p: Record<string, unknown>; reason: string } | undefined {
  const p = (e.payload ?? {}) as Payload & object;
  const fileId = p.fileId;
  if (typeof fileId !== 'number' || !Number.isFinite(fileId) || p.status === 'cancelled') return undefined;
  return { fileId, p, reason: text(p.reason) ?? text(p.errorCode) ?? '' };
}

export function transcriptionFailureFact(e: DomainEvent, kind: 'failed' | 'createBlocked'): FailureFact | undefined {
  const b = base(e);
  if (!b) return undefined;
  if (kind === 'failed' ? b.reason === 'cancelled' : !CREATE_BLOCKED_REASONS.has(b.reason)) return undefined;
  return { factId: e.eventId, fileId: b.fileId, kind: 'transcription', reason: b.reason, source: 'domainEvent' };
}

export function summaryFailureFact(e: DomainEvent): FailureFact | undefined {
  const b = base(e);
  if (!b || b.p.status === 'modelMissing') return undefined;
  if (Array.isArray(b.p.changedFields) && b.p.changedFields.includes('repaired')) return undefined;
  if (SILENT_SUMMARY_REASONS.has(b.reason)) return undefined;
  return { factId: e.eventId, fileId: b.fileId, kind: 'summary', reason: b.reason, source: 'domainEvent' };
}

/** A refusal of the automatic summary, for the reasons the user can act on. */
export function createRejectedFact(fileId: number, reason: string): FailureFact | undefined {
  if (!CREATE_REJECTED_REASONS.has(reason)) return undefined;
  return { factId: newFactId('summary', 'createRejected', fileId, reason), fileId, kind: 'summary', reason, source: 'createRejected' };
}

export const exceptionFact = (kind: FailureFact['kind'], fileId: number, reason: string): FailureFact => ({
  factId: newFactId(kind, 'runtimeException', fileId, reason),
  fileId,
  kind,
  reason,
  source: 'runtimeException',
});
