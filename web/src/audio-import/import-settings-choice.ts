// What the import settings dialog starts from and hands back: the model
// choice (a downloaded on-device model or the cloud) with the language, the
// summary template, and the file summary's size and length.
//
// Guaranteed: the first choice never names the cloud when the cloud cannot
// be had, and never an on-device model that is not downloaded; a choice of
// "on-device" without a model gives no answer (lacksModel).
// Thread rule: a page has one thread.
import { chooseLocalModel, type TranscriptionParams } from '../transcription';
import type { SettingsAnswer, SettingsQuestion } from './import-flow';
import { titleOf } from './import-format';

export const CLOUD_CHOICE = '__cloud_transcription__';
export const LOCAL_CHOICE = 'local:';

export interface ImportChoice {
  // CLOUD_CHOICE, or LOCAL_CHOICE followed by a model id (none: no model).
  model: string;
  language?: string;
  languageMode: TranscriptionParams['languageMode'];
  templateId?: number;
}

export type ModelChoice = { value: string; kind: 'local'; label: string } | { value: string; kind: 'missing' } | { value: string; kind: 'cloud' };

const cloudAvailable = (q: SettingsQuestion) => q.capabilities?.cloud.available === true;

/** The question's default parameters made possible: the cloud only when it
 *  can be had, an on-device model only when downloaded (else the first). */
export function initialChoice(q: SettingsQuestion): ImportChoice {
  const p = q.defaultParams;
  const model =
    p.mode === 'cloud' && cloudAvailable(q) ? CLOUD_CHOICE : LOCAL_CHOICE + chooseLocalModel(p.model, q.capabilities?.local.models ?? []);
  const templateId = q.defaultSummaryParams?.templateId;
  return {
    model,
    ...(p.language !== undefined ? { language: p.language } : {}),
    languageMode: p.languageMode,
    ...(templateId !== undefined ? { templateId } : {}),
  };
}

/** The model select's entries: each downloaded model (or one "missing"
 *  entry when there is none), then the cloud when it can be had. */
export function modelChoices(q: SettingsQuestion): ModelChoice[] {
  const models = q.capabilities?.local.models ?? [];
  const local: ModelChoice[] = models.length
    ? models.map((m) => ({ value: LOCAL_CHOICE + m.id, kind: 'local', label: m.label }))
    : [{ value: LOCAL_CHOICE, kind: 'missing' }];
  return cloudAvailable(q) ? [...local, { value: CLOUD_CHOICE, kind: 'cloud' }] : local;
}

export const lacksModel = (choice: ImportChoice) => choice.model === LOCAL_CHOICE;

export function transcriptionParamsOf(choice: ImportChoice): TranscriptionParams {
  const cloud = choice.model === CLOUD_CHOICE;
  return {
    mode: cloud ? 'cloud' : 'local',
    languageMode: choice.languageMode,
    ...(choice.language !== undefined ? { language: choice.language } : {}),
    model: cloud ? '' : choice.model.slice(LOCAL_CHOICE.length),
  };
}

/** The dialog's answer; nothing while the choice has no usable model. */
export function answerOf(q: SettingsQuestion, choice: ImportChoice): SettingsAnswer | undefined {
  if (lacksModel(choice)) return undefined;
  return {
    autoSummarySnapshot: q.autoSummarySnapshot,
    ...(q.autoSummarySnapshot
      ? {
          summaryParams: {
            aiTitleEnabled: q.summaryAiTitleEnabled,
            mode: 'cloud' as const,
            ...(choice.templateId !== undefined ? { templateId: choice.templateId } : {}),
          },
        }
      : {}),
    transcriptionParams: transcriptionParamsOf(choice),
  };
}

export type DurationUnit = 'hours' | 'minutes' | 'seconds';

/** Whole seconds as unit parts: seconds alone below a minute, else the
 *  hours, minutes and seconds that are not zero. */
export function durationParts(seconds: number): Array<[DurationUnit, number]> {
  const total = Math.max(0, Math.round(Number.isFinite(seconds) ? seconds : 0));
  if (total < 60) return [['seconds', total]];
  const parts: Array<[DurationUnit, number]> = [
    ['hours', Math.floor(total / 3600)],
    ['minutes', Math.floor((total % 3600) / 60)],
    ['seconds', total % 60],
  ];
  return parts.filter(([, n]) => n > 0);
}

/** Megabytes with one decimal. */
export const megabytes = (bytes: number) => (Math.max(0, bytes) / (1024 * 1024)).toFixed(1);

export type FileSummary = { kind: 'one'; title: string; size: number; duration: number } | { kind: 'batch'; count: number };

/** One valid file by its title, size and length; several as a count. */
export function fileSummaryOf(q: SettingsQuestion): FileSummary {
  const valid = q.validation.validItems;
  const one = valid.length === 1 ? valid[0] : undefined;
  if (one) return { kind: 'one', title: titleOf(one.name), size: one.size, duration: one.duration ?? 1 };
  return { kind: 'batch', count: valid.length };
}
