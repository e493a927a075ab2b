import { describe, expect, it } from 'vitest';
import type { Capabilities, TranscriptionParams } from '../transcription';
import type { SettingsQuestion } from './import-flow';
import { answerOf, durationParts, fileSummaryOf, initialChoice, megabytes, modelChoices, transcriptionParamsOf } from './import-settings-choice';

const capabilities = (models: string[], cloud: boolean): Capabilities => ({
  local: { available: true, models: models.map((id) => ({ id, label: id.toUpperCase(), source: 'download' })), languages: [] },
  cloud: { available: cloud, models: [], languages: [] },
});

const view = (name: string, duration?: number) => ({ name, format: 'wav', size: 5 * 1024 * 1024, type: 'audio/wav', ...(duration !== undefined ? { duration } : {}) });

function question(params: Partial<TranscriptionParams>, caps?: Capabilities, patch: Partial<SettingsQuestion> = {}): SettingsQuestion {
  return {
    ...(caps ? { capabilities: caps } : {}),
    files: [],
    source: 'dragDrop',
    validation: { taskId: 't', source: 'dragDrop', totalCount: 1, validCount: 1, invalidItems: [], validItems: [view('Weekly sync.wav', 75)] },
    defaultParams: { mode: 'local', languageMode: 'manual', language: 'en', model: '', ...params },
    autoSummarySnapshot: false,
    defaultSummaryMode: 'cloud',
    summaryAiTitleEnabled: false,
    summaryModeOptions: ['cloud'],
    summaryTemplates: [],
    ...patch,
  };
}

describe('the first choice of the import settings', () => {
  it.each([
    ['cloud with the cloud', { mode: 'cloud' }, capabilities(['small'], true), '__cloud_transcription__'],
    ['cloud without it becomes the first model', { mode: 'cloud' }, capabilities(['small', 'base'], false), 'local:small'],
    ['cloud without it or a model: no model', { mode: 'cloud' }, capabilities([], false), 'local:'],
    ['cloud without capabilities at all', { mode: 'cloud' }, undefined, 'local:'],
    ['a downloaded model stays', { model: 'base' }, capabilities(['small', 'base'], true), 'local:base'],
    ['a model that is gone gives the first', { model: 'large' }, capabilities(['small', 'base'], true), 'local:small'],
    ['local without any model', { model: 'small' }, capabilities([], true), 'local:'],
  ] as const)('%s', (_name, params, caps, model) => {
    expect(initialChoice(question(params, caps)).model).toBe(model);
  });

  it('lists the downloaded models then the cloud, or one missing entry', () => {
    expect(modelChoices(question({}, capabilities(['small'], true)))).toEqual([
      { value: 'local:small', kind: 'local', label: 'SMALL' },
      { value: '__cloud_transcription__', kind: 'cloud' },
    ]);
    expect(modelChoices(question({}, capabilities([], false)))).toEqual([{ value: 'local:', kind: 'missing' }]);
  });
});

describe('the answer of the import settings', () => {
  it('gives no answer while on-device has no model', () => {
    const q = question({}, capabilities([], true));
    expect(answerOf(q, initialChoice(q))).toBeUndefined();
  });

  it('hands back the chosen parameters; the cloud clears the model', () => {
    const q = question({ model: 'small' }, capabilities(['small'], true));
    expect(answerOf(q, { model: 'local:small', language: 'ja', languageMode: 'manual' })).toEqual({
      autoSummarySnapshot: false,
      transcriptionParams: { mode: 'local', languageMode: 'manual', language: 'ja', model: 'small' },
    });
    expect(transcriptionParamsOf({ model: '__cloud_transcription__', language: 'en', languageMode: 'manual' })).toEqual({
      mode: 'cloud',
      languageMode: 'manual',
      language: 'en',
      model: '',
    });
  });

  it('carries the summary template only with automatic summaries on', () => {
    const on = question({ model: 'small' }, capabilities(['small'], false), {
      autoSummarySnapshot: true,
      summaryAiTitleEnabled: true,
      defaultSummaryParams: { aiTitleEnabled: true, mode: 'cloud', templateId: 4 },
    });
    const choice = initialChoice(on);
    expect(choice.templateId).toBe(4);
    expect(answerOf(on, { ...choice, templateId: 7 })?.summaryParams).toEqual({ aiTitleEnabled: true, mode: 'cloud', templateId: 7 });
    expect(answerOf({ ...on, autoSummarySnapshot: false }, choice)).not.toHaveProperty('summaryParams');
  });
});

describe('the file summary', () => {
  it.each([
    [0, [['seconds', 0]]],
    [59.4, [['seconds', 59]]],
    [60, [['minutes', 1]]],
    [75, [['minutes', 1], ['seconds', 15]]],
    [3600, [['hours', 1]]],
    [3605, [['hours', 1], ['seconds', 5]]],
    [10_800, [['hours', 3]]],
  ] as const)('%s s reads as %j', (seconds, parts) => {
    expect(durationParts(seconds)).toEqual(parts);
  });

  it('names one valid file by its title, several by their count', () => {
    expect(fileSummaryOf(question({}))).toEqual({ kind: 'one', title: 'Weekly sync', size: 5 * 1024 * 1024, duration: 75 });
    const two = question({}, undefined, {
      validation: { taskId: 't', source: 'dragDrop', totalCount: 3, validCount: 2, invalidItems: [], validItems: [view('a.mp3'), view('b.mp3')] },
    });
    expect(fileSummaryOf(two)).toEqual({ kind: 'batch', count: 2 });
    expect(megabytes(5 * 1024 * 1024 + 60_000)).toBe('5.1');
  });
});
