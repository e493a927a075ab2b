// One file's list item: the record, its transcript and summary state, and
// the onboarding step of the sample file.
import type { FileRecord } from '../../files';
import type { GuideState, ResultMeta, SummarySnapshot, TaskSummary, TranscriptionSnapshot } from './snapshots';

export type GuideStep = 'completed' | 'summaryReady' | 'summaryTabReady' | 'transcriptReady' | 'homePending';

export interface GuideProjection {
  guideStep: GuideStep;
  homeGuideClicked: boolean;
  presetSummaryCompleted: boolean;
  presetTranscriptCompleted: boolean;
  summaryTabClicked: boolean;
}

export interface FileListItem {
  file: FileRecord;
  guide?: GuideProjection;
  transcription: { status: string; preview: string; charCount: number; segmentCount: number; version: number };
  summary: { status: string; preview: string; charCount: number; version: number };
}

const RUNNING_TRANSCRIPTION = ['queued', 'submitting', 'processing', 'transcribing'];

export function transcriptionStatusOf(task: TaskSummary | undefined, result: ResultMeta | undefined): string {
  const status = task?.status;
  if (status && RUNNING_TRANSCRIPTION.includes(status)) return status;
  if (status === 'empty') return 'empty';
  if (result) return (result.segmentCount ?? 0) > 0 ? 'succeeded' : 'empty';
  if (status === 'succeeded') return 'succeeded';
  if (status === 'lost') return 'lost';
  return 'idle';
}

export function summaryStatusOf(task: TaskSummary | undefined, result: ResultMeta | undefined): string {
  const status = task?.status;
  if (status === 'queued') return 'queued';
  if (status === 'summarizing') return 'processing';
  if (status === 'succeeded' || (result?.charCount ?? 0) > 0) return 'succeeded';
  if (status === 'failed' || status === 'empty' || status === 'modelMissing') return 'failed';
  return 'idle';
}

export function guideProjectionOf(file: FileRecord, state: GuideState | undefined): GuideProjection | undefined {
  if (!state || !file.isGuidePreset || state.presetFileId !== file.id) return undefined;
  let guideStep: GuideStep;
  if (state.presetSummaryCompleted) guideStep = 'completed';
  else if (state.presetTranscriptCompleted) guideStep = state.summaryTabClicked ? 'summaryReady' : 'summaryTabReady';
  else if (state.homeGuideClicked) guideStep = 'transcriptReady';
  else guideStep = 'homePending';
  return {
    guideStep,
    homeGuideClicked: state.homeGuideClicked,
    presetSummaryCompleted: state.presetSummaryCompleted,
    presetTranscriptCompleted: state.presetTranscriptCompleted,
    summaryTabClicked: state.summaryTabClicked,
  };
}

export function projectFileListItem(
  file: FileRecord,
  transcription: TranscriptionSnapshot,
  summary: SummarySnapshot,
  guideState: GuideState | undefined,
): FileListItem {
  const key = String(file.id);
  const tTask = transcription.taskByFileId[key];
  const tResult = transcription.resultMetaByFileId[key];
  const sTask = summary.taskByFileId[key];
  const sResult = summary.resultMetaByFileId[key];
  const item: FileListItem = {
    file,
    transcription: {
      status: transcriptionStatusOf(tTask, tResult),
      preview: tResult?.preview ?? '',
      charCount: tResult?.charCount ?? 0,
      segmentCount: tResult?.segmentCount ?? 0,
      version: tResult?.resultVersion ?? 0,
    },
    summary: {
      status: summaryStatusOf(sTask, sResult),
      preview: sResult?.preview ?? '',
      charCount: sResult?.charCount ?? 0,
      version: sResult?.resultVersion ?? 0,
    },
  };
  const guide = guideProjectionOf(file, guideState);
  if (guide) item.guide = guide;
  return item;
}
