// Summarising a file, as the detail page and the automation start it: the
// file's transcript becomes the task's transcript input, the template and
// mode are resolved from the choice, the file's parameters and the
// settings, and the task is created.
import type { FileCommandPort } from '../files';
import { errorText, logError } from '../native';
import type { SummarySettings } from '../settings';
import { languageByCode, type TranscriptionCommandPort } from '../transcription';
import type { SummaryCommandPort } from './summary-port';
import type { SummaryCreateReply, SummaryMode, SummaryTrigger, TranscriptInput } from './summary-types';

export interface SummarizePorts {
  transcription: Pick<TranscriptionCommandPort, 'hydrateFile'>;
  files: Pick<FileCommandPort, 'loadFileMeta'>;
  summary: Pick<SummaryCommandPort, 'resolveSummaryCreateInput' | 'createSummaryTask'>;
  settings: () => SummarySettings;
  interfaceLanguage: () => string;
}

export interface SummarizeRequest {
  fileId: number;
  resultVersion?: number;
  selectedTemplateId?: number;
  mode?: SummaryMode;
  triggerSource: SummaryTrigger;
}

export type SummarizeReply = SummaryCreateReply;

const two = (n: number) => String(n).padStart(2, '0');
/** The local calendar date "YYYY-MM-DD" of a time. */
export const localDate = (ms: number) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
};

export async function summarizeFile(ports: SummarizePorts, request: SummarizeRequest): Promise<SummarizeReply> {
  const { fileId } = request;
  const [transcript, file] = await Promise.all([
    ports.transcription.hydrateFile(request.resultVersion !== undefined ? { fileId, resultVersion: request.resultVersion } : fileId),
    ports.files.loadFileMeta(fileId),
  ]);
  if (!file) return { ok: false, reason: 'fileUnavailable' };
  const segments = (transcript?.segments ?? []).filter((s) => typeof s.text === 'string' && s.text.trim() !== '');
  const text = segments.map((s) => s.text.trim()).join('\n');
  if (!transcript || text === '') return { ok: false, reason: 'noTranscript' };
  const raw = transcript.language ?? '';
  const language = languageByCode(raw);
  const date = localDate(file.sourceCreatedTime ?? file.createTime);
  const input: TranscriptInput = {
    fileId,
    text,
    resultVersion: transcript.resultVersion,
    segments: transcript.segments.map((s) => ({ id: s.id, start: s.start, end: s.end, speaker: s.speaker, speakerName: s.speakerName ?? '', text: s.text })),
    audioLanguageCode: language?.whisperCode ?? raw,
    audioLanguageEnglishName: language?.displayName ?? raw,
    audioLanguagePrompt: language?.displayNameChinese ?? raw,
    fileCreatedDate: date,
    eventDate: date,
    durationMinutes: Math.max(0, (Number(file.duration) || 0) / 60),
    generatedAt: transcript.generatedAt,
  };
  const settings = ports.settings();
  let resolved;
  try {
    resolved = await ports.summary.resolveSummaryCreateInput({
      fileId,
      effectiveInterfaceLanguage: ports.interfaceLanguage(),
      ...(request.selectedTemplateId !== undefined ? { selectedTemplateId: request.selectedTemplateId } : {}),
      ...(request.mode !== undefined ? { selectedMode: request.mode } : {}),
      defaultMode: settings.defaultMode,
      ...(settings.defaultTemplateId !== undefined ? { defaultTemplateId: settings.defaultTemplateId } : {}),
      aiTitleEnabled: settings.aiTitleEnabled,
      ...(input.audioLanguageCode ? { audioLanguageCode: input.audioLanguageCode } : {}),
    });
  } catch (e) {
    logError('[summary] resolve summary input failed: ' + errorText(e));
    return { ok: false, reason: 'promptUnavailable', message: errorText(e) };
  }
  if (!resolved.ok) return { ok: false, reason: resolved.reason };
  const { ok: _ok, ...resolvedInput } = resolved;
  return ports.summary.createSummaryTask({ fileId, triggerSource: request.triggerSource, resolvedInput, transcriptContent: input });
}
