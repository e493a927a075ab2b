// HTTP requests made by the native side (the shell's "http" service): the
// request is prepared, sent, and its body read piece by piece until done.
import { invokeCommand } from '../client';
import { base64ToBytes, bytesToBase64 } from './base64';

export interface NativeRequest {
  method?: string;
  headers?: Record<string, string>;
  body?: Uint8Array | string;
  connectTimeoutMs?: number;
  // Aborting cancels the request at whatever step it is; the call rejects.
  signal?: AbortSignal;
}

export interface NativeResponse {
  status: number;
  statusText: string;
  url: string;
  headers: Array<[string, string]>;
  body: Uint8Array;
}

interface SendReply {
  status: number;
  statusText: string;
  headers: Array<[string, string]>;
  url: string;
  rid: number;
}

const abortError = (signal: AbortSignal): Error =>
  signal.reason instanceof Error ? signal.reason : new DOMException('The operation was aborted.', 'AbortError');

export async function nativeFetch(url: string, request: NativeRequest = {}): Promise<NativeResponse> {
  const { signal } = request;
  if (signal?.aborted) throw abortError(signal);
  const body = typeof request.body === 'string' ? new TextEncoder().encode(request.body) : request.body;
  const rid = await invokeCommand<number>('plugin:http|fetch', {
    clientConfig: {
      method: request.method ?? 'GET',
      url,
      headers: Object.entries(request.headers ?? {}),
      data: body ? bytesToBase64(body) : null,
      ...(request.connectTimeoutMs !== undefined ? { connectTimeout: request.connectTimeoutMs } : {}),
    },
  });
  const cancel = () => invokeCommand('plugin:http|fetch_cancel', { rid }).catch(() => {});
  // An abort cancels the native request, which ends the pending step with an
  // error; the abort's own error is what the caller sees.
  const aborted = signal
    ? new Promise<never>((_, reject) => {
        const onAbort = () => {
          void cancel();
          reject(abortError(signal));
        };
        if (signal.aborted) onAbort();
        else signal.addEventListener('abort', onAbort, { once: true });
      })
    : undefined;
  aborted?.catch(() => {});
  const step = <T>(p: Promise<T>): Promise<T> => (aborted ? Promise.race([p, aborted]) : p);
  let head: SendReply;
  try {
    head = await step(invokeCommand<SendReply>('plugin:http|fetch_send', { rid }));
  } catch (e) {
    if (!signal?.aborted) await cancel();
    throw e;
  }
  const pieces: Uint8Array[] = [];
  for (;;) {
    const piece = await step(invokeCommand<{ data: string; done: boolean }>('plugin:http|fetch_read_body', { rid }));
    if (piece.data) pieces.push(base64ToBytes(piece.data));
    if (piece.done) break;
  }
  const total = pieces.reduce((n, p) => n + p.length, 0);
  const joined = new Uint8Array(total);
  let at = 0;
  for (const p of pieces) {
    joined.set(p, at);
    at += p.length;
  }
  return { status: head.status, statusText: head.statusText, url: head.url, headers: head.headers, body: joined };
}
