// The account client's HTTP port over Node's fetch, for the unit tests that
// talk to the fake account service on 127.0.0.1. A connect time-out becomes
// an abort after that long (Node's fetch has no connect-only limit).
import type { HttpPort } from '../account-http';

export const nodeHttp: HttpPort = async (url, request) => {
  const timeout = request.connectTimeoutMs;
  const signals = [request.signal, timeout !== undefined ? AbortSignal.timeout(timeout) : undefined].filter(
    (s): s is AbortSignal => s !== undefined,
  );
  const reply = await fetch(url, {
    method: request.method ?? 'GET',
    headers: request.headers,
    body: request.body as BodyInit | undefined,
    ...(signals.length ? { signal: AbortSignal.any(signals) } : {}),
  });
  return { status: reply.status, statusText: reply.statusText, body: new Uint8Array(await reply.arrayBuffer()) };
};

/** nodeHttp that counts the replies it handed back, by URL path end; and
 *  a wait until `count` replies of a path reached the caller and the
 *  caller's own promise chain has run on. */
export function countingHttp() {
  const delivered = new Map<string, number>();
  const http: HttpPort = async (url, request) => {
    const reply = await nodeHttp(url, request);
    const path = new URL(url).pathname.split('/api/')[1] ?? '';
    delivered.set(path, (delivered.get(path) ?? 0) + 1);
    return reply;
  };
  const count = (path: string) => delivered.get(path) ?? 0;
  const waitForReplies = async (path: string, n: number) => {
    while (count(path) < n) await new Promise((r) => setTimeout(r, 5));
    await new Promise((r) => setTimeout(r, 0));
  };
  return { http, count, waitForReplies };
}

/** Records every line by level, for assertions on what reached the log. */
export function memoryLog() {
  const lines: Array<{ level: 'info' | 'warn' | 'debug'; line: string }> = [];
  return {
    lines,
    text: () => lines.map((l) => l.line).join('\n'),
    info: (line: string) => void lines.push({ level: 'info', line }),
    warn: (line: string) => void lines.push({ level: 'warn', line }),
    debug: (line: string) => void lines.push({ level: 'debug', line }),
  };
}
