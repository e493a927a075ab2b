// Summaries: the descriptor, the command port every window uses with its
// records and requests, the domain's events, the summarise flow that the
// detail page and the automation start, the built-in templates' keys, how
// the pages show a template, the summary defaults' store and the slice with
// its selectors.
export { summaryFeature } from './summary-feature';
export {
  SUMMARY_CMD_ERROR,
  SummaryRequest,
  type CreateTaskInput,
  type GuidePresetSummaryInput,
  type ResolveInput,
  type ResolveReply,
  type SummaryCommandPort,
  type TemplateCommands,
} from './summary-port';
export {
  SummaryEventType,
  type PresetSummaryPayload,
  type SummaryDeletedPayload,
  type SummaryEditedPayload,
  type SummaryEventPayloads,
  type SummaryTaskEventPayload,
  type TemplateChangedPayload,
} from './summary-events';
export type {
  EditReply,
  PromptSnapshot,
  ResolvedCreateInput,
  SummaryCreateReply,
  SummaryFileParams,
  SummaryForTitle,
  SummaryMode,
  SummaryResult,
  SummaryResultMeta,
  SummaryRunReply,
  SummarySnapshot,
  SummaryStatus,
  SummaryTaskSummary,
  SummaryTrigger,
  TitleCandidate,
  TranscriptInput,
} from './summary-types';
export { anySummaryRunning } from './summary-types';
export { summarizeFile, type SummarizePorts, type SummarizeReply, type SummarizeRequest } from './summarize-flow';
export { titleIn, type SummaryTemplate } from './template-record';
export type { TemplateInput } from './template-service';
export { MEETING_MINUTES_KEY } from './builtin-templates';
export { TEMPLATE_COLORS, TEMPLATE_ICONS, colorHex, type TemplateColor, type TemplateIconKey } from './template-appearance';
export { localizedTemplateContent, localizedTemplateTitle, templateAppearance } from './template-display';
export { SummarySettingsStore, useSummarySettings } from './summary-settings-store';
export { selectSummaryTemplateList, summarySlice, type SummaryState, type TemplateListState } from './summary-slice';
export { interfaceLanguageOf, type SummaryTemplateLoader } from './summary-feature';
