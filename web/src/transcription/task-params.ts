// The parameters of a new task from the user's defaults, or from a file's
// own remembered parameters: the language always chosen ("manual"), the
// model always a downloaded one when there is any.
import { getEffectiveInterfaceLanguage, type InterfaceLanguageSetting, type TranscriptionSettings } from '../settings';
import { isSupportedLanguage } from './languages';
import type { FileParams, TranscriptionParams } from './types';

export interface ModelOptionLike {
  id: string;
  // Options are the downloaded models; a status, when given, must say so.
  status?: string;
}

/** "zh", "ja" or "en" after the interface language in force. */
export function interfaceBasedLanguage(setting: InterfaceLanguageSetting | string): string {
  const lang = getEffectiveInterfaceLanguage(setting).lang;
  return lang === 'zh' ? 'zh' : lang === 'ja' ? 'ja' : 'en';
}

export function settingsLanguage(settings: TranscriptionSettings, setting: InterfaceLanguageSetting | string): string {
  return settings.languageMode === 'manual' && isSupportedLanguage(settings.language)
    ? settings.language
    : interfaceBasedLanguage(setting);
}

const usable = (o: ModelOptionLike) => o.status === undefined || o.status === 'downloaded';

/** The wanted model when usable, else the first usable, else "". */
export function chooseLocalModel(wanted: string | undefined, options: readonly ModelOptionLike[]): string {
  const id = (wanted ?? '').trim();
  const usableOptions = options.filter(usable);
  if (id !== '' && usableOptions.some((o) => o.id === id)) return id;
  return usableOptions[0]?.id ?? '';
}

export function defaultTaskParams(
  settings: TranscriptionSettings,
  setting: InterfaceLanguageSetting | string,
  options: readonly ModelOptionLike[],
): TranscriptionParams {
  const mode = settings.defaultMode;
  return {
    mode,
    languageMode: 'manual',
    language: settingsLanguage(settings, setting),
    model: mode === 'local' ? chooseLocalModel(settings.defaultModel, options) : '',
  };
}

export function fileTaskParams(
  file: Pick<FileParams, 'mode' | 'languageMode' | 'language' | 'model'>,
  settings: TranscriptionSettings,
  setting: InterfaceLanguageSetting | string,
  options: readonly ModelOptionLike[],
): TranscriptionParams {
  const language =
    file.languageMode === 'manual' && isSupportedLanguage(file.language) ? file.language : settingsLanguage(settings, setting);
  return {
    mode: file.mode,
    languageMode: 'manual',
    language,
    model: file.mode === 'local' ? chooseLocalModel(file.model, options) : '',
  };
}
