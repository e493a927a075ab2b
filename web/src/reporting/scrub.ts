// What a crash report of the page may carry: keys that name secrets or the
// user's content are dropped with their values, texts lose e-mail
// addresses, tokens, credentials, prompts and paths, and a report that
// still shows any of them after that is dropped whole.
//
// Guaranteed: scrubbing never throws on any value (cycles end at the depth
// limit); a bearer credential is redacted with its scheme and token.
const SENSITIVE_KEY_PARTS = [
  'access_token', 'refresh_token', 'id_token', 'authorization', 'cookie', 'email', 'phone', 'password', 'secret',
  'token', 'transcript', 'transcription', 'summary', 'prompt', 'audio', 'file', 'path', 'database', 'plugin',
];
export const MAX_TEXT = 2000;
export const MAX_DEPTH = 8;
const R = '[redacted]';

// Each rule skips what an earlier pass already redacted, so the same rules
// also tell whether anything is left.
const TEXT_RULES: ReadonlyArray<[RegExp, string]> = [
  [/[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/gi, R],
  [/\b(access_token|refresh_token|id_token|token|code)=(?!\[redacted\])[^&\s]+/gi, `$1=${R}`],
  [/\b(authorization|cookie):\s*(?!\[redacted\])(?:(?:Bearer|Basic)\s+)?\S+/gi, `$1: ${R}`],
  [/\b(prompt|transcript|summary)=(?!\[redacted\])[^&\s]+/gi, `$1=${R}`],
  [/file:\/\/\/[^\s"'<>]*/gi, R],
  [/[A-Za-z]:\\(?:[^\\\s"'<>]+\\)+[^\\\s"'<>]+/g, R],
  [/(^|[\s"'(])\/(?:Users|home|private|Volumes|var\/folders)\/[^\s"'<>)]*/g, `$1${R}`],
];

export const isSensitiveKey = (key: string): boolean => {
  const k = key.toLowerCase();
  return SENSITIVE_KEY_PARTS.some((part) => k.includes(part));
};

export function scrubText(text: string): string {
  let out = text;
  for (const [rule, replacement] of TEXT_RULES) out = out.replace(rule, replacement);
  return out.length > MAX_TEXT ? out.slice(0, MAX_TEXT) + '...' : out;
}

export function stillSensitive(text: string): boolean {
  return TEXT_RULES.some(([rule]) => {
    rule.lastIndex = 0;
    const hit = rule.test(text);
    rule.lastIndex = 0;
    return hit;
  });
}

/** Texts scrubbed at any depth; numbers, flags and null kept; lists and
 *  objects below MAX_DEPTH levels dropped; other kinds dropped (undefined). */
export function scrubValue(value: unknown, depth = 0): unknown {
  if (typeof value === 'string') return scrubText(value);
  if (typeof value === 'number' || typeof value === 'boolean' || value === null) return value;
  if (typeof value !== 'object') return undefined;
  if (depth >= MAX_DEPTH) return undefined;
  if (Array.isArray(value)) return value.map((v) => scrubValue(v, depth + 1)).filter((v) => v !== undefined);
  const out: Record<string, unknown> = {};
  for (const [key, member] of Object.entries(value as Record<string, unknown>)) {
    if (isSensitiveKey(key)) continue;
    const scrubbed = scrubValue(member, depth + 1);
    if (scrubbed !== undefined) out[key] = scrubbed;
  }
  return out;
}

/** Any text anywhere in the value that a rule still matches. */
function anySensitiveText(value: unknown, depth = 0): boolean {
  if (typeof value === 'string') return stillSensitive(value);
  if (!value || typeof value !== 'object' || depth > MAX_DEPTH + 4) return false;
  return Object.values(value as Record<string, unknown>).some((v) => anySensitiveText(v, depth + 1));
}

export interface BreadcrumbLike {
  category?: string;
  message?: string;
  data?: Record<string, unknown>;
  [key: string]: unknown;
}

export function scrubBreadcrumb<B extends BreadcrumbLike>(crumb: B): B | null {
  const out: BreadcrumbLike = { ...crumb };
  if (typeof crumb.category === 'string') out.category = scrubText(crumb.category);
  if (typeof crumb.message === 'string') out.message = scrubText(crumb.message);
  if (crumb.data !== undefined) out.data = scrubValue(crumb.data) as Record<string, unknown>;
  return anySensitiveText(out) ? null : (out as B);
}

type Loose = Record<string, unknown>;
const text = (v: unknown) => (typeof v === 'string' ? scrubText(v) : v);

export function scrubEvent<E extends object>(event: E): E | null {
  const e: Loose = { ...(event as Loose) };
  e.message = text(e.message);
  e.transaction = text(e.transaction);
  if (e.logentry && typeof e.logentry === 'object') {
    const l = { ...(e.logentry as Loose) };
    l.message = text(l.message);
    if (l.params !== undefined) l.params = scrubValue(l.params);
    e.logentry = l;
  }
  const exception = e.exception as { values?: Loose[] } | undefined;
  if (exception?.values) {
    e.exception = {
      ...exception,
      values: exception.values.map((x) => {
        const v: Loose = { ...x, type: text(x.type), value: text(x.value) };
        const st = x.stacktrace as { frames?: Loose[] } | undefined;
        if (st?.frames)
          v.stacktrace = {
            ...st,
            frames: st.frames.map((f) => {
              const frame: Loose = { ...f };
              for (const key of ['filename', 'abs_path', 'function', 'module']) if (frame[key] !== undefined) frame[key] = text(frame[key]);
              return frame;
            }),
          };
        return v;
      }),
    };
  }
  for (const key of ['extra', 'contexts', 'tags']) if (e[key] !== undefined) e[key] = scrubValue(e[key]);
  if (e.user && typeof e.user === 'object') {
    const id = (e.user as Loose).id;
    e.user = id !== undefined ? { id } : {};
  }
  if (e.request && typeof e.request === 'object') {
    const { cookies: _c, data: _d, env: _e, headers: _h, query_string: _q, url: _u, ...rest } = e.request as Loose;
    e.request = rest;
  }
  delete e.type;
  if (Array.isArray(e.breadcrumbs)) e.breadcrumbs = (e.breadcrumbs as BreadcrumbLike[]).map(scrubBreadcrumb).filter((b) => b !== null);
  for (const key of Object.keys(e)) if (e[key] === undefined) delete e[key];
  return anySensitiveText(e) ? null : (e as E);
}
