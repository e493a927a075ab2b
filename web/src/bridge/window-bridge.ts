// The request/response protocol between windows: a request is an event sent
// to one window; its answer comes back on the request's name followed by
// ":response", to the requesting window only.
//
// Guaranteed: every request settles exactly once (its data, a
// WindowBridgeResponseError, a RequestTimeoutError, or the send failure as
// it was thrown), and its response listener and timer are released then; a
// handler's first answer wins. Requests are matched by their requestId, so
// many may be outstanding, in any order.
// Not guaranteed: that an answer whose send failed reaches anyone (the
// requester then times out).
import { logDebug, type WindowTransport } from '../native';

export const DEFAULT_REQUEST_TIMEOUT_MS = 10_000;
const LONG_REQUESTS: Record<string, number> = { 'auth:acquire-google-credential': 300_000 };

/** How long a request of this name waits for its answer. */
export const requestTimeoutFor = (event: string) => LONG_REQUESTS[event] ?? DEFAULT_REQUEST_TIMEOUT_MS;

export interface BridgeErrorRecord {
  name: string;
  message: string;
}

export interface RequestMessage {
  requestId: string;
  event: string;
  sourceWindow: string;
  sentAt: number;
  payload?: unknown;
}

export interface ResponseMessage {
  requestId: string;
  event: string;
  sourceWindow: string;
  occurredAt: number;
  ok: boolean;
  data?: unknown;
  error?: BridgeErrorRecord;
}

export class RequestTimeoutError extends Error {
  constructor(event: string, timeoutMs: number) {
    super(`Request timed out: event="${event}", timeout=${timeoutMs}ms`);
    this.name = 'RequestTimeoutError';
  }
}

export class WindowBridgeResponseError extends Error {
  constructor(
    event: string,
    readonly bridgeError: BridgeErrorRecord,
  ) {
    super(`Request failed: event="${event}", ${bridgeError.message}`);
    this.name = 'WindowBridgeResponseError';
  }
}

/** The error record of what a handler threw. */
export function toBridgeError(e: unknown): BridgeErrorRecord {
  if (e instanceof Error) return { name: e.name, message: e.message };
  let text: string;
  if (typeof e === 'string') text = e;
  else if (e !== null && typeof e === 'object') {
    try {
      text = JSON.stringify(e);
    } catch {
      text = String(e);
    }
  } else text = String(e);
  return { name: 'WindowBridgeError', message: text };
}

export type Reply = (value: unknown) => void;
export type RequestHandler = (payload: unknown, reply: Reply, request: RequestMessage) => unknown;

const responseName = (event: string) => event + ':response';

function newRequestId(): string {
  return crypto.randomUUID();
}

export class WindowBridge {
  // The window's event service, also for the events a domain broadcasts
  // beside its requests.
  constructor(readonly transport: WindowTransport) {}

  async request<T = unknown>(
    target: string,
    event: string,
    payload?: unknown,
    timeoutMs: number = requestTimeoutFor(event),
  ): Promise<T> {
    const requestId = newRequestId();
    const source = this.transport.ownLabel();
    let settled = false;
    let stopListening: (() => void) | undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let resolve!: (v: T) => void;
    let reject!: (e: unknown) => void;
    const done = new Promise<T>((ok, fail) => {
      resolve = ok;
      reject = fail;
    });
    const cleanUp = () => {
      settled = true;
      if (timer !== undefined) clearTimeout(timer);
      stopListening?.();
    };

    stopListening = await this.transport.listen<ResponseMessage>(responseName(event), (message) => {
      if (settled || !message || message.requestId !== requestId) return;
      cleanUp();
      logDebug(`[window-bridge] response event=${event} requestId=${requestId} source=${message.sourceWindow}`);
      if (message.ok) resolve(message.data as T);
      else reject(new WindowBridgeResponseError(event, message.error ?? { name: 'WindowBridgeError', message: '' }));
    });
    if (settled) return done;

    timer = setTimeout(() => {
      if (settled) return;
      cleanUp();
      logDebug(`[window-bridge] timeout event=${event} requestId=${requestId} source=${source} target=${target}`);
      reject(new RequestTimeoutError(event, timeoutMs));
    }, timeoutMs);

    logDebug(`[window-bridge] send event=${event} requestId=${requestId} source=${source} target=${target}`);
    const message: RequestMessage = { requestId, event, sourceWindow: source, sentAt: Date.now() };
    if (payload !== undefined) message.payload = payload;
    try {
      await this.transport.emitTo(target, event, message);
    } catch (e) {
      if (!settled) {
        cleanUp();
        logDebug(`[window-bridge] send-failed event=${event} requestId=${requestId} source=${source} target=${target}`);
        reject(e);
      }
    }
    return done;
  }

  /** Answers requests of `event` in this window; resolves once listening. */
  async registerHandler(event: string, handler: RequestHandler): Promise<() => void> {
    return this.transport.listen<RequestMessage>(event, (request) => {
      if (!request || typeof request.requestId !== 'string') return;
      this.answer(event, handler, request);
    });
  }

  private answer(event: string, handler: RequestHandler, request: RequestMessage): void {
    const id = request.requestId;
    logDebug(`[window-bridge] receive event=${event} requestId=${id} source=${request.sourceWindow}`);
    let answered = false;
    const send = (ok: boolean, body: { data?: unknown; error?: BridgeErrorRecord }) => {
      if (answered) return;
      answered = true;
      logDebug(`[window-bridge] ${ok ? 'reply' : 'reply-error'} event=${event} requestId=${id} target=${request.sourceWindow}`);
      const response: ResponseMessage = {
        requestId: id,
        event,
        sourceWindow: this.transport.ownLabel(),
        occurredAt: Date.now(),
        ok,
        ...body,
      };
      this.transport.emitTo(request.sourceWindow, responseName(event), response).catch((e) => {
        logDebug(`[window-bridge] reply-send-failed event=${event} requestId=${id} message=${String(e)}`);
      });
    };
    const succeed = (value: unknown) => send(true, { data: value });
    const fail = (e: unknown) => send(false, { error: toBridgeError(e) });
    try {
      const result = handler(request.payload, succeed, request);
      if (result instanceof Promise) result.then(succeed, fail);
      else if (result !== undefined) succeed(result);
    } catch (e) {
      fail(e);
    }
  }
}
