// The cloud side of AI text generation: the finished prompts go to the
// account service's "intelligent_summary", the generated text comes back.
// The same call, under another trace name, writes titles and translates
// output templates.
//
// Guaranteed: the adapter never throws; a reply without output_text fails.
// Thread rule: a page has one thread.
import { apiResponseError, type AccountClient, type AccountLog } from '../account';

export type SummaryTraceName = 'summary' | 'title' | 'templateTranslation';

export interface GenerateInput {
  systemPromptText: string;
  userPromptText: string;
  userId?: number | null;
}
export type GenerateAnswer = { ok: true; summaryText: string } | { ok: false; reason: 'runtimeError'; message: string };

export interface CloudSummaryAdapter {
  generate(input: GenerateInput): Promise<GenerateAnswer>;
  generateTitle(input: GenerateInput): Promise<GenerateAnswer>;
  translateTemplate(input: GenerateInput): Promise<GenerateAnswer>;
}

export const MISSING_OUTPUT_TEXT = 'Invalid intelligent_summary response: missing output_text';

const valueText = (v: unknown) =>
  v instanceof Error ? v.message : typeof v === 'string' || typeof v === 'number' || typeof v === 'boolean' ? String(v) : JSON.stringify(v);

export function summaryLogLine(event: string, fields: Record<string, unknown>): string {
  const parts = Object.entries(fields)
    .filter(([, v]) => v !== undefined && v !== null && v !== '')
    .map(([k, v]) => ` ${k}=${valueText(v)}`);
  return '[cloud-summary] ' + event + parts.join('');
}

export interface CloudSummaryDeps {
  client: AccountClient;
  log: AccountLog;
  now?: () => number;
}

export function requestIntelligentSummary(
  deps: CloudSummaryDeps,
  prompts: { systemPrompt: string; userPrompt: string },
  traceName: SummaryTraceName,
): Promise<Record<string, unknown>> {
  const now = deps.now ?? Date.now;
  const started = now();
  deps.log.info(summaryLogLine(`http.${traceName}.start`, { systemPromptChars: prompts.systemPrompt.length, userPromptChars: prompts.userPrompt.length }));
  return deps.client
    .postEncrypted<Record<string, unknown>>('intelligent_summary', { system_prompt: prompts.systemPrompt, user_prompt: prompts.userPrompt })
    .then((r) => {
      if (!r.ok) throw apiResponseError(r.error.errCode, r.error.message, r.error.displayType, r.error.payload);
      const out = r.data?.output_text;
      deps.log.info(summaryLogLine(`http.${traceName}.finish`, { elapsedMs: now() - started, outputTextChars: typeof out === 'string' ? out.length : 0 }));
      return r.data;
    })
    .catch((e: unknown) => {
      deps.log.warn(summaryLogLine(`http.${traceName}.error`, { elapsedMs: now() - started, message: e }));
      throw e;
    });
}

export function createCloudSummaryAdapter(deps: CloudSummaryDeps): CloudSummaryAdapter {
  const now = deps.now ?? Date.now;
  const run = async (input: GenerateInput, traceName: SummaryTraceName): Promise<GenerateAnswer> => {
    const systemPrompt = input.systemPromptText.trim();
    const userPrompt = input.userPromptText.trim();
    const started = now();
    deps.log.info(summaryLogLine('adapter.request.start', { traceName, systemPromptChars: systemPrompt.length, userId: input.userId, userPromptChars: userPrompt.length }));
    try {
      const payload = await requestIntelligentSummary(deps, { systemPrompt, userPrompt }, traceName);
      const out = payload?.output_text;
      if (typeof out !== 'string') return { ok: false, reason: 'runtimeError', message: MISSING_OUTPUT_TEXT };
      deps.log.info(summaryLogLine('adapter.request.finish', { elapsedMs: now() - started, outputTextChars: out.length, traceName }));
      return { ok: true, summaryText: out };
    } catch (e) {
      const message = e instanceof Error ? e.message : String(e);
      deps.log.warn(summaryLogLine('adapter.request.error', { elapsedMs: now() - started, message, traceName }));
      return { ok: false, reason: 'runtimeError', message };
    }
  };
  return {
    generate: (input) => run(input, 'summary'),
    generateTitle: (input) => run(input, 'title'),
    translateTemplate: (input) => run(input, 'templateTranslation'),
  };
}
