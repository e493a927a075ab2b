// The detail page's rules: the onboarding steps and the tab they force,
// the initial tab, the transcript's effective status and what its idle
// view offers, the active segment under the playback position, the speaker
// name check and colours, and the summary's status.
export type OnboardingStep =
  | 'homePending'
  | 'transcriptReady'
  | 'transcriptProcessing'
  | 'summaryTabReady'
  | 'summaryProcessing'
  | 'summaryReady'
  | 'completed';

export type DetailTab = 'summary' | 'transcript';
// The tab keys the page keeps: "2" the summary, "1" the transcript.
export const TAB_KEY: Record<DetailTab, '1' | '2'> = { summary: '2', transcript: '1' };

export const stepActive = (step: OnboardingStep | undefined): step is Exclude<OnboardingStep, 'completed'> =>
  step !== undefined && step !== 'completed';

export function initialTab(step: OnboardingStep | undefined, summaryChars: number): DetailTab {
  if (step === 'summaryReady' || step === 'summaryProcessing') return 'summary';
  if (stepActive(step)) return 'transcript';
  return summaryChars > 0 ? 'summary' : 'transcript';
}

/** The tab an onboarding step holds the page on; none at summaryTabReady
 *  (then only the summary tab's cue can be pressed) or without a step. */
export function forcedTab(step: OnboardingStep | undefined): DetailTab | undefined {
  if (!stepActive(step) || step === 'summaryTabReady') return undefined;
  return step === 'summaryReady' || step === 'summaryProcessing' ? 'summary' : 'transcript';
}

export const RUNNING_TRANSCRIPTION: ReadonlySet<string> = new Set(['queued', 'submitting', 'processing', 'transcribing']);
export const RUNNING_SUMMARY: ReadonlySet<string> = new Set(['queued', 'summarizing', 'processing']);

export type TranscriptStatus = 'processing' | 'loading' | 'idle' | 'populated' | 'empty' | 'lost' | 'guideProcessing' | 'guideReady';

export interface TranscriptStatusInput {
  request?: { loading: boolean; scope?: string; error?: string };
  segmentCount: number;
  // The store's view of the file: a running task's status, "populated",
  // "empty", "lost" or "idle".
  viewStatus: string;
  // The list item's transcription status.
  itemStatus: string;
  step?: OnboardingStep;
  guideStarting?: boolean;
}

export function viewStatusOf(taskStatus: string | undefined, itemStatus: string): string {
  if (taskStatus && RUNNING_TRANSCRIPTION.has(taskStatus)) return taskStatus;
  if (itemStatus === 'succeeded') return 'populated';
  if (itemStatus === 'empty' || itemStatus === 'lost') return itemStatus;
  return 'idle';
}

export function transcriptStatusOf(i: TranscriptStatusInput): TranscriptStatus {
  if (i.guideStarting || i.step === 'transcriptProcessing') return 'guideProcessing';
  if (i.step === 'homePending' || i.step === 'transcriptReady') return 'guideReady';
  if (i.request?.loading && i.request.scope === 'transcribe') return 'processing';
  if (i.request?.loading && i.segmentCount === 0) return 'loading';
  if (i.request?.error && !i.request.loading && i.segmentCount === 0) return 'idle';
  if (RUNNING_TRANSCRIPTION.has(i.viewStatus)) return 'processing';
  if (i.viewStatus === 'populated' || i.segmentCount > 0) return 'populated';
  if (i.viewStatus === 'empty' || i.itemStatus === 'empty') return 'empty';
  if (i.itemStatus === 'failed' || i.itemStatus === 'lost' || i.itemStatus === 'cancelled') return i.itemStatus === 'lost' ? 'lost' : 'idle';
  return i.viewStatus === 'lost' ? 'lost' : 'idle';
}

export type IdleOffer = 'localModelMissing' | 'localRuntimeResourceMissing' | 'restoring' | 'signIn' | 'transcribe';

export function idleOfferOf(errorCode: string | undefined, auth: string): IdleOffer {
  if (errorCode === 'localModelMissing') return 'localModelMissing';
  if (errorCode === 'localRuntimeResourceMissing') return 'localRuntimeResourceMissing';
  if (auth === 'restoring') return 'restoring';
  if (auth !== 'authenticated') return 'signIn';
  return 'transcribe';
}

export interface TimedSegment {
  start: number;
  end: number;
}

/** The segment under position t: start ≤ t < end, the end being the next
 *  segment's start when missing, else the duration, else unbounded; none
 *  once t reaches a known duration. */
export function activeSegmentIndex(segments: readonly TimedSegment[], t: number, duration: number): number {
  if (duration > 0 && t >= duration) return -1;
  for (let i = 0; i < segments.length; i++) {
    const s = segments[i]!;
    const start = Number.isFinite(s.start) && s.start >= 0 ? s.start : 0;
    const next = segments[i + 1];
    const end = Number.isFinite(s.end) && s.end > 0 ? s.end : next ? next.start : duration > 0 ? duration : Infinity;
    if (start === end ? t === start : start <= t && t < end) return i;
  }
  return -1;
}

export const SPEAKER_COLORS = ['#4C97D7', '#DD5C5C', '#AB5CC0', '#5BC3A9', '#D1A254', '#5742E7'] as const;
export const speakerColor = (speaker: number) => SPEAKER_COLORS[((speaker % 6) + 6) % 6]!;

export const SPEAKER_NAME_LIMIT = 50;
export type SpeakerNameCheck = 'ok' | 'empty' | 'tooLong' | 'unchanged';

/** Counted in code points, as the library stores it. */
export function checkSpeakerName(name: string, currentDisplayName: string): SpeakerNameCheck {
  const trimmed = name.trim();
  if (trimmed === '') return 'empty';
  if ([...trimmed].length > SPEAKER_NAME_LIMIT) return 'tooLong';
  if (trimmed === currentDisplayName.trim()) return 'unchanged';
  return 'ok';
}

export type SummaryStatus =
  | 'loading'
  | 'guideProcessing'
  | 'guideReady'
  | 'guideWaiting'
  | 'processing'
  | 'waitingTranscription'
  | 'loadFailed'
  | 'completed'
  | 'emptySummary'
  | 'notLoggedIn'
  | 'modelMissing'
  | 'localUnsupported'
  | 'readyAutoOff'
  | 'ready'
  | 'noTranscript';

export interface SummaryStatusInput {
  hasFile: boolean;
  detailLoading: boolean;
  step?: OnboardingStep;
  guideStarting?: boolean;
  request?: { loading: boolean; scope?: string; error?: string };
  transcriptionRequest?: { loading: boolean; scope?: string };
  viewStatus: string;
  itemStatus: string;
  busy: boolean;
  text: string;
  auth: string;
  lastFailure?: string;
  mode: 'local' | 'cloud';
  platform: 'windows' | 'macos';
  transcriptionRunning: boolean;
  transcriptAvailable: boolean;
  autoSummary: boolean;
}

export function summaryViewStatusOf(taskStatus: string | undefined, resultChars: number): string {
  if (taskStatus === 'queued' || taskStatus === 'summarizing') return taskStatus;
  if (resultChars > 0) return 'populated';
  if (taskStatus === 'failed' || taskStatus === 'cancelled' || taskStatus === 'modelMissing') return taskStatus;
  if (taskStatus === 'empty') return 'empty';
  return 'idle';
}

export function summaryStatusOf(i: SummaryStatusInput): SummaryStatus {
  if (!i.hasFile || i.detailLoading) return 'loading';
  if (i.guideStarting || i.step === 'summaryProcessing') return 'guideProcessing';
  if (i.step === 'summaryReady') return 'guideReady';
  if (i.step === 'homePending' || i.step === 'transcriptReady' || i.step === 'transcriptProcessing' || i.step === 'summaryTabReady') return 'guideWaiting';
  if (i.request?.loading && i.request.scope === 'summarize') return 'processing';
  if (i.transcriptionRequest?.loading && i.transcriptionRequest.scope === 'transcribe') return 'waitingTranscription';
  if (i.request?.loading) return 'loading';
  if (i.request?.error && i.viewStatus === 'populated' && i.text.trim() === '') return 'loadFailed';
  if (RUNNING_SUMMARY.has(i.viewStatus) || RUNNING_SUMMARY.has(i.itemStatus) || i.busy) return 'processing';
  if (i.text.trim() !== '') return 'completed';
  if (i.viewStatus === 'empty') return 'emptySummary';
  if (i.auth !== 'authenticated') return 'notLoggedIn';
  if (i.viewStatus === 'modelMissing' || i.lastFailure === 'modeUnavailable') return i.platform === 'macos' ? 'modelMissing' : 'localUnsupported';
  if (i.transcriptAvailable && i.mode === 'local' && i.platform !== 'macos') return 'localUnsupported';
  if (i.transcriptionRunning) return 'waitingTranscription';
  if (i.transcriptAvailable) return i.autoSummary ? 'ready' : 'readyAutoOff';
  return 'noTranscript';
}

/** Whether a summary may start now: what the template switch asks. */
export const summaryStartable = (status: SummaryStatus) =>
  !['loading', 'waitingTranscription', 'noTranscript', 'processing', 'guideProcessing', 'guideWaiting'].includes(status);

export interface TemplateLike {
  id: number;
}

/** The template in use: the first id given among the choice, the file's,
 *  the task's or result's and the detail's; when that one is not visible,
 *  the default when valid and visible; else none. */
export function templateInUse<T extends TemplateLike>(ids: readonly (number | undefined)[], visible: readonly T[], defaultTemplateId: number | undefined): T | undefined {
  const wanted = ids.find((id) => id !== undefined && id > 0);
  const found = wanted !== undefined ? visible.find((t) => t.id === wanted) : undefined;
  if (found) return found;
  return defaultTemplateId !== undefined && defaultTemplateId > 0 ? visible.find((t) => t.id === defaultTemplateId) : undefined;
}

/** The first mode given among the choice, the file's, the task's or
 *  result's and the settings' default. */
export const modeInUse = (modes: readonly (string | undefined)[]): 'local' | 'cloud' =>
  (modes.find((m) => m === 'local' || m === 'cloud') as 'local' | 'cloud' | undefined) ?? 'cloud';

/** The next match position, wrapping around. */
export const stepMatch = (current: number, count: number, delta: 1 | -1) => (count === 0 ? -1 : (current + delta + count) % count);
