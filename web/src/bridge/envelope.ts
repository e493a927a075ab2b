// The result envelope of every domain handler, and how a proxy unwraps it.
import { errorText } from '../native';

export type Envelope<T = unknown> = { ok: true; data: T } | { ok: false; error: { code: string; message: string } };

export async function toEnvelope<T>(code: string, run: () => Promise<T> | T): Promise<Envelope<T>> {
  try {
    return { ok: true, data: await run() };
  } catch (e) {
    return { ok: false, error: { code, message: errorText(e) } };
  }
}

/** {ok: true} gives data; {ok: false} throws an error with the domain message. */
export function unwrapEnvelope<T>(envelope: unknown): T {
  const env = envelope as Envelope<T> | undefined;
  if (env && env.ok === true) return env.data;
  if (env && env.ok === false) throw new Error(env.error?.message ?? '');
  throw new Error('Invalid bridge envelope');
}
