// The output template in the recording's language: translated once through
// the account service and kept in the template's translation cache under the
// language code and the fingerprint of the text it was made from.
//
// Guaranteed: never throws; any failure leaves the source text in use.
import { summaryLogLine, type GenerateAnswer, type GenerateInput } from '../cloud';
import { errorText, logInfo, logWarn } from '../native';
import { TRANSLATOR_PROMPTS } from './builtin-templates';
import { fillPlaceholders, outputTemplateFingerprint } from './prompt-assembly';
import type { ResolvedPrompt, TranscriptInput } from './summary-types';
import type { SummaryTemplateService } from './template-service';

export interface TranslationDeps {
  templates: Pick<SummaryTemplateService, 'getSummaryTemplate' | 'saveOutputTemplateTranslation'>;
  translate?: (input: GenerateInput) => Promise<GenerateAnswer>;
  userId?: number | null;
  now?: () => number;
}

export interface TranslatedTemplate {
  template: string;
  language: string;
}

/** The translated output template, or nothing when the source text stays. */
export async function translateOutputTemplate(deps: TranslationDeps, prompt: ResolvedPrompt, transcript: TranscriptInput): Promise<TranslatedTemplate | undefined> {
  if (prompt.resolvedOutputTemplate || !(prompt.templateId > 0)) return undefined;
  const source = prompt.promptTemplateContent.trim();
  try {
    const template = await deps.templates.getSummaryTemplate(prompt.templateId);
    if (!template || source === '') return undefined;
    const sourceLanguage = prompt.outputTemplateSourceLanguage || prompt.userPromptLanguage || 'zh';
    const fingerprint = prompt.outputTemplateSourceFingerprint || outputTemplateFingerprint(sourceLanguage, prompt.promptTemplateContent);
    const code = transcript.audioLanguageCode;
    if (!code) return undefined;
    const cached = template.outputTemplateTranslations.find((t) => t.audioLanguageCode === code && t.sourceFingerprint === fingerprint);
    if (cached) {
      logInfo(summaryLogLine('task.create.output_template.resolved', { templateId: template.id, audioLanguageCode: code, cacheReused: true }));
      return { template: cached.template, language: code };
    }
    if (!deps.translate) throw new Error('Cloud summary adapter has not been configured');
    const reply = await deps.translate({
      systemPromptText: TRANSLATOR_PROMPTS.systemPromptText,
      userPromptText: fillPlaceholders(TRANSLATOR_PROMPTS.userPromptText, { target_language: code, template: source }),
      userId: deps.userId,
    });
    if (!reply.ok) throw new Error(reply.message);
    const translated = reply.summaryText.trim();
    if (translated === '') return undefined;
    await deps.templates.saveOutputTemplateTranslation(template.id, {
      audioLanguageCode: code,
      ...(transcript.audioLanguagePrompt ? { audioLanguagePrompt: transcript.audioLanguagePrompt } : {}),
      sourceLanguage,
      sourceFingerprint: fingerprint,
      template: translated,
      updatedAt: (deps.now ?? Date.now)(),
    });
    logInfo(summaryLogLine('task.create.output_template.resolved', { templateId: template.id, audioLanguageCode: code, cacheReused: false }));
    return { template: translated, language: code };
  } catch (e) {
    logWarn(summaryLogLine('task.create.output_template.translation_failed', { templateId: prompt.templateId, message: errorText(e) }));
    return undefined;
  }
}
