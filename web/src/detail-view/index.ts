// The file detail page's rules: onboarding steps and tabs, the transcript's
// and the summary's statuses, the active segment, speaker names and
// colours, the template and mode in use, and the search's stepping.
export { detailViewFeature } from './detail-view-feature';
export {
  activeSegmentIndex,
  checkSpeakerName,
  forcedTab,
  idleOfferOf,
  initialTab,
  modeInUse,
  RUNNING_SUMMARY,
  RUNNING_TRANSCRIPTION,
  SPEAKER_COLORS,
  SPEAKER_NAME_LIMIT,
  speakerColor,
  stepActive,
  stepMatch,
  summaryStartable,
  summaryStatusOf,
  summaryViewStatusOf,
  TAB_KEY,
  templateInUse,
  transcriptStatusOf,
  viewStatusOf,
  type DetailTab,
  type IdleOffer,
  type OnboardingStep,
  type SpeakerNameCheck,
  type SummaryStatus,
  type SummaryStatusInput,
  type TemplateLike,
  type TimedSegment,
  type TranscriptStatus,
  type TranscriptStatusInput,
} from './detail-rules';
export { clearMarks, copyText, CURRENT_MARK_CLASS, MARK_CLASS, markMatches, showCurrentMark } from './text-marks';
