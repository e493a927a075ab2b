// The cloud transcription adapter: the multipart submit of an upload and
// the enciphered status call, their replies mapped to the transcription
// service's answers.
//
// Guaranteed: every failure is an answer, never a throw; the upload is one
// body in memory, sent with a connect time-out only.
// Thread rule: a page has one thread.
import { apiResponseError, isSuccessStatus, replyText, type AccountClient, type AccountLog, type HttpPort } from '../account';
import { boundaryOf, multipartBody, type CloudUpload } from './cloud-upload';
import { normalizeSegments, type CloudSegment } from './segments';

export const UPLOAD_CONNECT_TIMEOUT_MS = 10_000;
export const DEFAULT_CLOUD_LANGUAGE = 'zh';

export type SubmitAnswer = { ok: true; serverTaskId: string } | { ok: false; reason: 'runtimeError'; message: string };
export type PollAnswer =
  | { ok: true; status: 'processing'; progress: number }
  | { ok: true; status: 'succeeded' | 'empty'; segments: CloudSegment[] }
  | { ok: false; reason: 'failed' | 'runtimeError'; message: string };

export interface SubmitInput {
  upload: CloudUpload;
  language?: string;
  model?: string;
  audioDurationMinutes?: number;
  userId?: number | null;
}

export interface CloudTranscriptionApi {
  submit(input: SubmitInput): Promise<SubmitAnswer>;
  poll(input: { serverTaskId: string; userId?: number | null }): Promise<PollAnswer>;
}

export interface CloudTranscriptionApiDeps {
  client: AccountClient;
  http: HttpPort;
  // The transcription languages the service takes (the settings' list).
  isSupportedLanguage: (code: string) => boolean;
  log: AccountLog;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const pairs = (fields: Record<string, unknown>) =>
  Object.entries(fields)
    .filter(([, v]) => v !== undefined && v !== null && v !== '')
    .map(([k, v]) => ` ${k}=${typeof v === 'string' || typeof v === 'number' || typeof v === 'boolean' ? String(v) : JSON.stringify(v)}`)
    .join('');

/** The submit reply's payload: its "data" member or itself, a JSON text parsed. */
export function readSubmitReply(status: number, statusText: string, body: string): Record<string, unknown> {
  let reply: Record<string, unknown> | undefined;
  try {
    reply = JSON.parse(body) as Record<string, unknown>;
  } catch (e) {
    if (!isSuccessStatus(status)) throw new Error(`HTTP ${status} ${statusText}: ${body.slice(0, 200)}`);
    throw e;
  }
  if (reply?.status === 'error') throw apiResponseError(reply.err_code, reply.error, reply.display_type, reply);
  if (!isSuccessStatus(status)) throw new Error(`HTTP ${status} ${statusText}: ${body.slice(0, 200)}`);
  if (reply?.status !== 'ok') throw new Error('Invalid response status: ' + String(reply?.status));
  let payload: unknown = reply.data !== undefined ? reply.data : reply;
  if (typeof payload === 'string') payload = JSON.parse(payload);
  if (!payload || typeof payload !== 'object') throw new Error('Invalid cloud transcription submit response payload');
  return payload as Record<string, unknown>;
}

export function createCloudTranscriptionApi(deps: CloudTranscriptionApiDeps): CloudTranscriptionApi {
  const { client, http, log } = deps;
  const line = (event: string, fields: Record<string, unknown>) => log.info('[transcription-cloud-api] ' + event + pairs(fields));
  return {
    async submit(input) {
      const lang = input.language && deps.isSupportedLanguage(input.language) ? input.language : DEFAULT_CLOUD_LANGUAGE;
      const audioDuration = Math.max(0, (input.audioDurationMinutes ?? 0) * 60);
      const { upload } = input;
      line('submit start', {
        traceId: upload.traceId,
        fileName: upload.fileName,
        size: upload.bytes.length,
        type: upload.mimeType,
        lang,
        audioDurationMinutes: input.audioDurationMinutes,
        audioDuration,
        model: input.model,
        userId: input.userId,
        fingerprint: upload.byteFingerprint,
      });
      try {
        const payload = await client.sendWithNonce('cloud_transcription_async_submit', async (request) => {
          const params = await client.encrypt(JSON.stringify({ lang, audio_duration: audioDuration }), request.nonce);
          const boundary = boundaryOf(request.nonce);
          const reply = await http(request.url, {
            method: 'POST',
            headers: { ...request.headers, 'Content-Type': 'multipart/form-data; boundary=' + boundary },
            body: multipartBody(boundary, upload, params),
            connectTimeoutMs: UPLOAD_CONNECT_TIMEOUT_MS,
          });
          return readSubmitReply(reply.status, reply.statusText, replyText(reply));
        });
        const requestId = typeof payload.request_id === 'string' || typeof payload.request_id === 'number' ? String(payload.request_id) : '';
        if (requestId) return { ok: true, serverTaskId: requestId };
        return { ok: false, reason: 'runtimeError', message: typeof payload.error_message === 'string' && payload.error_message ? payload.error_message : 'Missing request_id' };
      } catch (e) {
        log.warn('[transcription-cloud-api] submit failed' + pairs({ traceId: upload.traceId, message: messageOf(e) }));
        return { ok: false, reason: 'runtimeError', message: messageOf(e) };
      }
    },

    async poll({ serverTaskId }) {
      try {
        const r = await client.postEncrypted<Record<string, unknown>>('cloud_transcription_async_status', { request_id: serverTaskId });
        if (!r.ok) throw apiResponseError(r.error.errCode, r.error.message, r.error.displayType, r.error.payload);
        const status = r.data.transcription_status;
        if (status === 'failed') return { ok: false, reason: 'failed', message: String(r.data.error_message ?? '') };
        if (status === 'succeeded' || status === 'empty') {
          const key = ['segments', 'segment_list', 'transcription_result', 'transcriptionResult'].find((k) => r.data[k] !== undefined);
          return { ok: true, status, segments: normalizeSegments(key ? r.data[key] : []) };
        }
        return { ok: true, status: 'processing', progress: 0.5 };
      } catch (e) {
        log.warn('[transcription-cloud-api] poll failed' + pairs({ serverTaskId, message: messageOf(e) }));
        return { ok: false, reason: 'runtimeError', message: messageOf(e) };
      }
    },
  };
}
