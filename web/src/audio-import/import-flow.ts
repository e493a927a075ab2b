// The import flow the home page runs: validate, ask for the transcription
// and summary settings when the user wants to be asked, import, then create
// the transcriptions of the imported files.
//
// Guaranteed: transcription failures never undo the import; they come back
// in transcriptionFailures. Closing the settings question imports nothing.
// Thread rule: a page has one thread.
import type { FileCommandPort } from '../files';
import { errorText, logInfo, logWarn } from '../native';
import type { SummarySettings, TranscriptionSettings } from '../settings';
import { defaultTaskParams, type Capabilities, type CreateReply, type TranscriptionCommandPort, type TranscriptionParams } from '../transcription';
import type { ImportSource, InvalidItem } from './import-events';
import type { ImportFeedback, ImportResult, ImportService, ValidationResult } from './import-service';
import type { ImportSourceFile } from './import-source';

// What the settings question shows of a template: its id and its titles.
export interface SummaryTemplateLike {
  id: number;
  isBuiltin: 0 | 1;
  isTitleModified: 0 | 1;
  title: string;
  titleEn: string;
  titleJa: string;
}

export interface SummaryParamsChoice {
  aiTitleEnabled: boolean;
  mode: 'cloud';
  templateId?: number;
}

/** What the flow needs of the summary domain, when it is there. */
export interface ImportSummaryPort {
  listVisibleSummaryTemplates(): Promise<SummaryTemplateLike[]>;
  saveFileSummaryParams(input: { fileId: number; params: SummaryParamsChoice }): Promise<unknown>;
}

export interface SettingsQuestion {
  capabilities?: Capabilities;
  files: readonly ImportSourceFile[];
  source: ImportSource;
  validation: ValidationResult;
  defaultParams: TranscriptionParams;
  autoSummarySnapshot: boolean;
  defaultSummaryMode: 'cloud';
  defaultSummaryParams?: SummaryParamsChoice;
  summaryAiTitleEnabled: boolean;
  summaryModeOptions: Array<'cloud'>;
  summaryTemplates: SummaryTemplateLike[];
}

export interface SettingsAnswer {
  autoSummarySnapshot: boolean;
  summaryParams?: SummaryParamsChoice;
  transcriptionParams: TranscriptionParams;
}

export type TranscriptionOutcome = CreateReply | { ok: false; reason: string; message?: string };

export interface FlowResult {
  feedback: ImportFeedback;
  createdFileIds: number[];
  invalidItems: InvalidItem[];
  lastFileId?: number;
  importResult?: ImportResult;
  validation: ValidationResult;
  transcriptionFailures: Array<TranscriptionOutcome & { fileId: number }>;
  transcriptionResults: TranscriptionOutcome[];
}

export interface ImportFlowDeps {
  service: ImportService;
  fileCommandPort: FileCommandPort;
  transcription?: TranscriptionCommandPort;
  summary?: ImportSummaryPort;
  transcriptionSettings(): TranscriptionSettings;
  summarySettings(): SummarySettings;
  languageSetting(): string;
  effectiveInterfaceLanguage(): string;
}

export interface ImportFlowInput {
  files: readonly ImportSourceFile[];
  source: ImportSource;
  lang?: string;
  promptForSettings?: (question: SettingsQuestion) => Promise<SettingsAnswer | undefined>;
}

const langFor = (flowLang: string | undefined, params: TranscriptionParams) => flowLang ?? (params.language === 'en' ? 'en' : 'zh');

export async function runImportFlow(deps: ImportFlowDeps, input: ImportFlowInput): Promise<FlowResult> {
  logInfo(`[client-automation] import flow start source=${input.source} fileCount=${input.files.length}`);
  const validation = await deps.service.validateCandidates({ files: input.files, source: input.source });
  logInfo('[client-automation] import flow validation ' + JSON.stringify({ validCount: validation.validCount, invalid: validation.invalidItems.length }));
  const empty = { createdFileIds: [], transcriptionFailures: [], transcriptionResults: [], validation };
  if (validation.validCount === 0) {
    logWarn('[client-automation] import flow validation failed validCount=0');
    return { ...empty, feedback: 'failed', invalidItems: validation.invalidItems };
  }
  const settings = deps.transcriptionSettings();
  const capabilities = await deps.transcription?.listCapabilities({ effectiveInterfaceLanguage: deps.effectiveInterfaceLanguage() }).catch(() => undefined);
  const defaultParams = defaultTaskParams(settings, deps.languageSetting(), capabilities?.local.models ?? []);
  logInfo('[client-automation] import flow settings ' + JSON.stringify(settings));

  let params = defaultParams;
  let importResult: ImportResult;
  if (settings.askTranscriptionSettingsOnImport && input.promptForSettings) {
    const summary = deps.summarySettings();
    let templates: SummaryTemplateLike[] = [];
    if (summary.autoSummaryEnabled && deps.summary) {
      try {
        templates = await deps.summary.listVisibleSummaryTemplates();
      } catch (e) {
        logWarn('[client-automation] import flow summary templates unavailable message=' + errorText(e));
      }
    }
    const defaultTemplate = templates.find((t) => t.id === summary.defaultTemplateId);
    const answer = await input.promptForSettings({
      ...(capabilities ? { capabilities } : {}),
      files: input.files,
      source: input.source,
      validation,
      defaultParams,
      autoSummarySnapshot: summary.autoSummaryEnabled,
      defaultSummaryMode: 'cloud',
      ...(summary.autoSummaryEnabled && defaultTemplate
        ? { defaultSummaryParams: { aiTitleEnabled: summary.aiTitleEnabled, mode: 'cloud' as const, templateId: defaultTemplate.id } }
        : {}),
      summaryAiTitleEnabled: summary.aiTitleEnabled,
      summaryModeOptions: ['cloud'],
      summaryTemplates: summary.autoSummaryEnabled ? templates : [],
    });
    if (!answer) {
      logInfo('[client-automation] import flow cancelled before import');
      return { ...empty, feedback: 'cancelled', invalidItems: validation.invalidItems };
    }
    params = answer.transcriptionParams;
    importResult = await deps.service.importFiles(
      { files: input.files, lang: langFor(input.lang, params), source: input.source },
      { fileCommandPort: deps.fileCommandPort },
    );
    if (importResult.createdFileIds.length > 0 && answer.summaryParams && answer.autoSummarySnapshot && deps.summary)
      for (const fileId of importResult.createdFileIds)
        await deps.summary.saveFileSummaryParams({ fileId, params: answer.summaryParams }).catch((e) => {
          logWarn(`[client-automation] import summary params save failed fileId=${fileId} message=${errorText(e)}`);
        });
  } else {
    importResult = await deps.service.importFiles(
      { files: input.files, lang: langFor(input.lang, params), source: input.source },
      { fileCommandPort: deps.fileCommandPort },
    );
    if (!settings.autoTranscribeAfterRecordOrImport) {
      logInfo(`[client-automation] import flow skipped transcription reason=autoDisabled createdCount=${importResult.createdFileIds.length}`);
      return finish(importResult, validation, []);
    }
  }
  return finish(importResult, validation, await createTranscriptions(deps, importResult.createdFileIds, params));
}

function finish(importResult: ImportResult, validation: ValidationResult, outcomes: Array<{ fileId: number; outcome: TranscriptionOutcome }>): FlowResult {
  return {
    feedback: importResult.feedback,
    createdFileIds: importResult.createdFileIds,
    invalidItems: importResult.invalidItems,
    ...(importResult.lastFileId !== undefined ? { lastFileId: importResult.lastFileId } : {}),
    importResult,
    validation,
    transcriptionFailures: outcomes.filter((o) => !o.outcome.ok).map((o) => ({ ...o.outcome, fileId: o.fileId })),
    transcriptionResults: outcomes.map((o) => o.outcome),
  };
}

async function createTranscriptions(
  deps: ImportFlowDeps,
  fileIds: readonly number[],
  params: TranscriptionParams,
): Promise<Array<{ fileId: number; outcome: TranscriptionOutcome }>> {
  if (params.mode === 'local' && !params.model) return fileIds.map((fileId) => ({ fileId, outcome: { ok: false, reason: 'localModelMissing' } }));
  const out: Array<{ fileId: number; outcome: TranscriptionOutcome }> = [];
  for (const fileId of fileIds) {
    try {
      const meta = await deps.fileCommandPort.loadFileMeta(fileId);
      const minutes = Math.max(0, (meta?.duration ?? 0) / 60);
      logInfo(`[client-automation] import transcription create start fileId=${fileId}`);
      if (!deps.transcription) throw new Error('Transcription is not available');
      const reply = await deps.transcription.createFromImport({ fileId, triggerSource: 'importCompleted', audioDurationMinutes: minutes, params });
      logInfo(`[client-automation] import transcription create done fileId=${fileId} reply=${JSON.stringify(reply)}`);
      out.push({ fileId, outcome: reply });
    } catch (e) {
      const message = errorText(e);
      logWarn(`[client-automation] import transcription create threw fileId=${fileId} message=${message}`);
      out.push({ fileId, outcome: { ok: false, reason: 'runtimeError', message } });
    }
  }
  return out;
}
