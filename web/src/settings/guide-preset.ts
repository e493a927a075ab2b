// The onboarding state of the sample file. Every change merges into the
// stored state and writes it whole.
import { StorageKeys } from './keys';
import { readStored, writeStored } from './local-kv';
import { isRecord, positiveInteger } from './values';

export interface GuidePresetState {
  hasGeneratedPresetFile: boolean;
  presetFileId?: number;
  homeGuideClicked: boolean;
  presetTranscriptCompleted: boolean;
  summaryTabClicked: boolean;
  presetSummaryCompleted: boolean;
}

/** Missing or wrong-typed fields read as false, or as absent for the id. */
export function normalizeGuidePresetState(value: unknown): GuidePresetState {
  const v = isRecord(value) ? value : {};
  return {
    hasGeneratedPresetFile: v.hasGeneratedPresetFile === true,
    ...(positiveInteger(v.presetFileId) ? { presetFileId: v.presetFileId } : {}),
    homeGuideClicked: v.homeGuideClicked === true,
    presetTranscriptCompleted: v.presetTranscriptCompleted === true,
    summaryTabClicked: v.summaryTabClicked === true,
    presetSummaryCompleted: v.presetSummaryCompleted === true,
  };
}

export const readGuidePresetState = (): GuidePresetState => normalizeGuidePresetState(readStored(StorageKeys.GUIDE_PRESET));

/** Merges the change into the stored state, stores it whole and answers it. */
export function writeGuidePresetState(change: Partial<GuidePresetState>): GuidePresetState {
  const state = normalizeGuidePresetState({ ...readGuidePresetState(), ...change });
  writeStored(StorageKeys.GUIDE_PRESET, state);
  return state;
}
