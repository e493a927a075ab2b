// Audio import: its descriptor, the service and flow, the home page's entry,
// what its settings dialog starts from and hands back, and the import events.
export { importFeature, IMPORT_LOCALES } from './import-feature';
export { ImportEntry, type EntryOutcome, type ImportEntryUi, type ImportToastText } from './import-entry';
export { ImportService, type Candidate, type ImportFeedback, type ImportResult, type ValidationResult } from './import-service';
export {
  runImportFlow,
  type FlowResult,
  type ImportFlowDeps,
  type ImportSummaryPort,
  type SettingsAnswer,
  type SettingsQuestion,
} from './import-flow';
export { ImportEventType, type ImportSource, type ImportTask, type InvalidItem, type InvalidReason } from './import-events';
export { sourceOfPath, type ImportSourceFile } from './import-source';
export {
  answerOf,
  CLOUD_CHOICE,
  durationParts,
  fileSummaryOf,
  initialChoice,
  lacksModel,
  LOCAL_CHOICE,
  megabytes,
  modelChoices,
  transcriptionParamsOf,
  type DurationUnit,
  type FileSummary,
  type ImportChoice,
  type ModelChoice,
} from './import-settings-choice';
export { ACCEPTED_FORMATS, formatOf, LONGEST_IMPORT_SECONDS, titleOf } from './import-format';
