// A fake of the maker's account service on 127.0.0.1 for the tests: the
// paths, envelopes, headers and cipher of the real one, with users made on
// their first sign-in, e-mail codes the test can read, tokens that expire
// on demand, scripted replies (an error code once, no nonce, no msg, an HTML
// page, a reply held open), cloud transcription tasks that go from
// processing to a result, model archives, the release manifest of the
// updater with its signed package, and "intelligent_summary" requests told
// apart by their prompts (a summary, a title, a template translation), each
// kind counted and answered, failed or held as the test scripts it.
//
// Every request is kept in `requests` with its headers (lower-case names)
// and its deciphered body, so a test asserts what the client sent.
import { createServer } from 'node:http';
import { randomBytes } from 'node:crypto';
import { decrypt, encrypt, newNonce } from './account-cipher.mjs';

export const DEFAULT_IV = '0123456789abcdef';

// The paths that take the signed-in user's bearer; "sign_in" never does.
const BEARER_PATHS = new Set([
  'identities', 'logout', 'email/send_code', 'delete_user', 'identities/verify_preview', 'identities/bind/confirm',
  'identities/unbind/confirm', 'email/change/confirm', 'change_user', 'intelligent_summary',
  'cloud_transcription_async_submit', 'cloud_transcription_async_status', 'download_models',
]);

// Asking a sign-in code needs no session; the other bearer paths do.
const BEARER_OPTIONAL = new Set(['email/send_code']);

const token = (prefix) => prefix + '-' + randomBytes(12).toString('hex');

// What an "intelligent_summary" request asks for, from its prompts: a title
// (the title's fixed system prompt), a template translation (its user
// prompt names the target language first), else a summary.
export function aiKindOf(systemPrompt, userPrompt) {
  if (String(systemPrompt).trim() === '你是一个智能总结助手') return 'title';
  if (/^Target language:/.test(String(userPrompt))) return 'templateTranslation';
  return 'summary';
}

// The template part of a translation request.
const templateOf = (userPrompt) => String(userPrompt).replace(/^[\s\S]*?Template to translate:\n\n/, '');

function jwtPayload(idToken) {
  const part = String(idToken).split('.')[1];
  if (!part) return undefined;
  try {
    return JSON.parse(Buffer.from(part.replace(/-/g, '+').replace(/_/g, '/'), 'base64').toString('utf8'));
  } catch {
    return undefined;
  }
}

// The parts of a multipart/form-data body: {name, filename?, type?, data}.
export function parseMultipart(body, contentType) {
  const m = /boundary=(.+)$/.exec(contentType ?? '');
  if (!m) throw new Error('no multipart boundary');
  const boundary = Buffer.from('--' + m[1]);
  const parts = [];
  let at = body.indexOf(boundary);
  while (at >= 0) {
    const start = at + boundary.length;
    if (body.slice(start, start + 2).toString() === '--') break;
    const next = body.indexOf(boundary, start);
    if (next < 0) throw new Error('unterminated multipart body');
    // Each part: CRLF, headers, CRLF CRLF, data, CRLF before the next boundary.
    const chunk = body.slice(start + 2, next - 2);
    const split = chunk.indexOf('\r\n\r\n');
    const head = chunk.slice(0, split).toString('utf8');
    const data = chunk.slice(split + 4);
    const disposition = /content-disposition: *form-data; *name="([^"]*)"(?:; *filename="([^"]*)")?/i.exec(head);
    const type = /content-type: *([^\r\n]+)/i.exec(head);
    parts.push({ name: disposition?.[1], filename: disposition?.[2], type: type?.[1], data, head });
    at = next;
  }
  return parts;
}

export async function startAccountService({ iv = DEFAULT_IV, port = 0 } = {}) {
  const requests = [];
  const codes = new Map(); // scene:email -> code
  const users = new Map(); // email -> user
  const accessTokens = new Map(); // token -> {user, expired}
  const refreshTokens = new Map(); // token -> user
  const scripted = new Map(); // path -> replies, first first
  const held = new Set();
  const aiScripted = new Map(); // kind -> replies: 'hold', {errCode, error}, {text}
  const aiHeld = []; // {kind, res, body}
  const tasks = new Map();
  const models = new Map();
  const submissions = [];
  let nextUserId = 1001;
  let nextTask = 1;
  const fake = {
    iv,
    requests,
    submissions,
    // What the service does; a test changes these.
    refuseRefresh: false,
    rotateRefreshToken: false,
    withoutPrimaryEmail: false,
    transcription: { pollsBeforeDone: 1, status: 'succeeded', segments: [], errorMessage: '' },
    summaryText: (system, user) => `summary of ${user.length} characters`,
    // The default answer of each kind; a test replaces them.
    aiText: {
      summary: (system, user) => fake.summaryText(system, user),
      title: () => 'Weekly sync',
      templateTranslation: (_system, user) => templateOf(user),
    },
    // Every intelligent_summary request: {kind, system, user, at}.
    aiRequests: [],
    // {version, notes, bytes, signature, stream?}: stream as modelStream.
    release: null,
    // Each chunk of the release package sent: {at, bytes so far}.
    releaseSent: [],
  };

  const userOf = (email) => {
    let user = users.get(email);
    if (!user) {
      user = { userId: nextUserId++, userName: email.split('@')[0], email, identities: [{ provider: 'email', email }] };
      users.set(email, user);
    }
    return user;
  };
  const issue = (user, deviceUuid) => {
    const access = token('at');
    const refresh = token('rt');
    accessTokens.set(access, { user, expired: false });
    refreshTokens.set(refresh, { user, deviceUuid });
    return { access, refresh };
  };
  const identitiesOf = (user) =>
    user.identities.map((i) => ({
      provider: i.provider,
      provider_uid: i.provider + '-' + user.userId,
      provider_email: i.email ?? '',
      provider_user_name: user.userName,
      is_verified: true,
      is_primary_email: !fake.withoutPrimaryEmail && (i.primary ?? (i.provider === 'email' && i.email === user.email)),
    }));

  const fail = (errCode, error, displayType) => ({ status: 'error', err_code: errCode, ...(error ? { error } : {}), ...(displayType ? { display_type: displayType } : {}) });

  // The handlers of the enciphered paths: body -> payload, or a failure envelope.
  const handlers = {
    sign_in(body, ctx) {
      if (body.provider === 'email') {
        const code = codes.get('sign_in:' + body.provider_email);
        if (!code || code !== body.email_code) return fail(1007, 'Invalid email code');
        codes.delete('sign_in:' + body.provider_email);
        const user = userOf(body.provider_email);
        return signedIn(user, body, 'email');
      }
      if (body.provider === 'google') {
        const claims = jwtPayload(body.provider_token);
        if (!claims?.email) return fail(1010);
        const user = userOf(claims.email);
        if (!user.identities.some((i) => i.provider === 'google')) user.identities.push({ provider: 'google', email: claims.email });
        return signedIn(user, body, 'google');
      }
      if (body.provider === 'refresh_token') {
        const found = refreshTokens.get(body.provider_token);
        if (!found || fake.refuseRefresh) return fail(1004, 'Refresh token invalid');
        const access = token('at');
        accessTokens.set(access, { user: found.user, expired: false });
        const reply = { user_id: found.user.userId, access_token: access, trace_id: ctx.traceId };
        if (fake.rotateRefreshToken) {
          refreshTokens.delete(body.provider_token);
          reply.refresh_token = token('rt');
          refreshTokens.set(reply.refresh_token, found);
        }
        return reply;
      }
      return fail(400, 'Unknown provider');
    },
    identities: (_b, ctx) => ({ identities: identitiesOf(ctx.user) }),
    logout(_b, ctx) {
      accessTokens.delete(ctx.token);
      return {};
    },
    'email/send_code'(body) {
      const code = String(100000 + Math.floor(Math.random() * 900000));
      codes.set(body.scene + ':' + body.email, code);
      return { expire_seconds: 300 };
    },
    delete_user(_b, ctx) {
      users.delete(ctx.user.email);
      for (const [t, v] of accessTokens) if (v.user === ctx.user) accessTokens.delete(t);
      return {};
    },
    'identities/verify_preview': (body) => (credentialOk(body.current_credential) ? {} : fail(1007)),
    'identities/bind/confirm'(body, ctx) {
      if (!credentialOk(body.current_credential)) return fail(1005);
      const n = body.new_credential;
      if (n.provider === 'email') {
        if (codes.get('bind:' + n.email) !== n.email_code) return fail(1007);
        ctx.user.identities.push({ provider: 'email', email: n.email });
      } else ctx.user.identities.push({ provider: n.provider, email: jwtPayload(n.provider_token)?.email });
      return {};
    },
    'identities/unbind/confirm'(body, ctx) {
      if (ctx.user.identities.length < 2) return fail(1012);
      ctx.user.identities = ctx.user.identities.filter((i) => i.provider !== body.provider_to_unbind);
      return {};
    },
    'email/change/confirm'(body, ctx) {
      const n = body.new_email_credential;
      if (codes.get('bind:' + n.email) !== n.email_code) return fail(1007);
      users.delete(ctx.user.email);
      for (const i of ctx.user.identities) if (i.provider === 'email') i.email = n.email;
      ctx.user.email = n.email;
      users.set(n.email, ctx.user);
      return {};
    },
    change_user(body, ctx) {
      ctx.user.userName = body.user_name;
      return { user_name: body.user_name };
    },
    intelligent_summary: (body) => ({ output_text: fake.aiText[aiKindOf(body.system_prompt, body.user_prompt)](body.system_prompt, body.user_prompt) }),
    cloud_transcription_async_status(body) {
      const task = tasks.get(body.request_id);
      if (!task) return fail(404, 'Unknown request_id');
      task.polls += 1;
      const t = fake.transcription;
      if (task.polls < t.pollsBeforeDone) return { transcription_status: 'processing' };
      return { transcription_status: t.status, error_message: t.errorMessage, segments: t.segments };
    },
  };
  const credentialOk = (c) =>
    c && (c.provider === 'google' ? !!jwtPayload(c.provider_token)?.email : codes.get('preview:' + c.email) === c.email_code);
  function signedIn(user, body, provider) {
    const { access, refresh } = issue(user, body.device_uuid);
    return {
      user_id: user.userId,
      device_id: 7,
      device_uuid: body.device_uuid,
      provider,
      access_token: access,
      refresh_token: refresh,
      trace_id: 'trace-' + user.userId,
    };
  }

  const send = (res, status, body, type = 'application/json') => {
    if (res.writableEnded) return;
    res.writeHead(status, { 'content-type': type }).end(body);
  };
  // `bytes` whole without `options`; with {chunkBytes, pauseMs, hold} in
  // chunks, a pause after each, and with hold nothing after the first.
  // `onChunk` hears the count sent so far after each chunk. From a byte
  // `from` above 0 on, the rest of them as a 206 with its Content-Range.
  const stream = (res, bytes, type, options, onChunk = () => {}, from = 0) => {
    const head = from > 0
      ? [206, { 'content-type': type, 'content-length': String(bytes.length - from), 'content-range': `bytes ${from}-${bytes.length - 1}/${bytes.length}` }]
      : [200, { 'content-type': type, 'content-length': String(bytes.length) }];
    if (!options) {
      if (!res.writableEnded) res.writeHead(...head).end(bytes.subarray(from));
      return onChunk(bytes.length);
    }
    const { chunkBytes = 8192, pauseMs = 300, hold = false } = options;
    res.writeHead(...head);
    let at = from;
    const next = () => {
      if (res.destroyed || (hold && at > from)) return;
      if (at >= bytes.length) return void res.end();
      res.write(bytes.subarray(at, (at += chunkBytes)));
      onChunk(Math.min(at, bytes.length));
      setTimeout(next, pauseMs);
    };
    next();
  };
  const envelope = (payload) => {
    const nonce = newNonce();
    return JSON.stringify({ status: 'ok', nonce, msg: encrypt(JSON.stringify(payload), nonce, iv) });
  };
  // A scripted reply in the place of the path's own.
  function scriptedReply(res, reply, payload) {
    if (reply === 'hold') return held.add(res);
    if (reply === 'html') return send(res, 502, '<html><body>Bad gateway</body></html>', 'text/html');
    if (reply === 'no-nonce') return send(res, 200, JSON.stringify({ status: 'ok', msg: 'ab' }));
    if (reply === 'no-msg') return send(res, 200, JSON.stringify({ status: 'ok', nonce: newNonce() }));
    if (reply.raw) return send(res, 200, JSON.stringify(reply.raw));
    if (reply.payload) return send(res, 200, envelope(reply.payload));
    if (reply.errCode !== undefined) return send(res, 200, JSON.stringify(fail(reply.errCode, reply.error, reply.displayType)));
    return send(res, 200, envelope(payload));
  }

  const authorize = (req, path) => {
    const header = req.headers.authorization;
    if (!BEARER_PATHS.has(path)) return header ? { error: fail(400, 'Authorization not expected on ' + path) } : {};
    const m = /^Bearer (.+)$/.exec(header ?? '');
    if (!m && BEARER_OPTIONAL.has(path)) return {};
    if (!m) return { error: fail(1001, 'Authorization required') };
    const entry = accessTokens.get(m[1]);
    if (!entry || entry.expired) return { error: fail(1004) };
    return { user: entry.user, token: m[1] };
  };

  async function handle(req, res) {
    const url = new URL(req.url, 'http://fake');
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const raw = Buffer.concat(chunks);
    if (!url.pathname.startsWith('/api/')) {
      if (url.pathname === '/packages/update' && fake.release)
        return stream(res, fake.release.bytes, 'application/octet-stream', fake.release.stream, (sent) =>
          fake.releaseSent.push({ at: Date.now(), bytes: sent }),
        );
      return send(res, 404, 'not found', 'text/plain');
    }
    const path = url.pathname.slice('/api/'.length);
    const nonce = req.headers.nonce;
    const record = { path, method: req.method, headers: req.headers, query: Object.fromEntries(url.searchParams), nonce, at: Date.now() };
    requests.push(record);

    if (path.startsWith('app_versions/karvo/update/')) {
      if (!fake.release) return send(res, 204, '');
      return send(res, 200, JSON.stringify({
        version: fake.release.version,
        notes: fake.release.notes ?? '',
        pub_date: '2024-05-01T10:00:00Z',
        platforms: { 'linux-x86_64': { url: `${fake.origin}/packages/update`, signature: fake.release.signature } },
      }));
    }
    const queue = scripted.get(path);
    const reply = queue?.shift();
    const auth = authorize(req, path);
    if (path === 'download_models') {
      record.body = { type: decrypt(url.searchParams.get('type'), url.searchParams.get('nonce'), iv), name: decrypt(url.searchParams.get('name'), url.searchParams.get('nonce'), iv) };
      if (auth.error) return send(res, 200, JSON.stringify(auth.error));
      const bytes = models.get(record.body.type + '/' + record.body.name);
      if (!bytes) return send(res, 404, 'no such model', 'text/plain');
      // "Range: bytes=N-" within the archive resumes it from byte N.
      const range = /^bytes=(\d+)-$/.exec(req.headers.range ?? '');
      const from = range && Number(range[1]) < bytes.length ? Number(range[1]) : 0;
      if (from > 0) record.rangeStart = from;
      return stream(res, bytes, 'application/zip', fake.modelStream, undefined, from);
    }
    if (path === 'cloud_transcription_async_submit') {
      const parts = parseMultipart(raw, req.headers['content-type']);
      const file = parts.find((p) => p.name === 'file');
      const params = parts.find((p) => p.name === 'encrypted_params');
      record.body = { parts, params: params ? JSON.parse(decrypt(params.data.toString('utf8'), nonce, iv)) : undefined };
      if (reply) return scriptedReply(res, reply, {});
      if (auth.error) return send(res, 200, JSON.stringify(auth.error));
      const requestId = 'req-' + nextTask++;
      tasks.set(requestId, { polls: 0 });
      submissions.push({ requestId, fileName: file?.filename, mimeType: file?.type, head: file?.head, bytes: file?.data, params: record.body.params });
      return send(res, 200, JSON.stringify({ status: 'ok', data: { request_id: requestId, transcription_status: 'processing' } }));
    }
    let body;
    try {
      body = JSON.parse(decrypt(raw.toString('utf8'), nonce, iv));
    } catch (e) {
      return send(res, 200, JSON.stringify(fail(400, 'Undecipherable body: ' + e.message)));
    }
    record.body = body;
    if (reply) return scriptedReply(res, reply, {});
    if (auth.error) return send(res, 200, JSON.stringify(auth.error));
    if (path === 'intelligent_summary') {
      const kind = aiKindOf(body.system_prompt, body.user_prompt);
      fake.aiRequests.push({ kind, system: body.system_prompt, user: body.user_prompt, at: Date.now() });
      const next = aiScripted.get(kind)?.shift();
      if (next === 'hold') return void aiHeld.push({ kind, res, body });
      if (next?.errCode !== undefined) return send(res, 200, JSON.stringify(fail(next.errCode, next.error)));
      if (next?.text !== undefined) return send(res, 200, envelope({ output_text: next.text }));
    }
    const handler = handlers[path];
    if (!handler) return send(res, 404, JSON.stringify(fail(404, 'Unknown path ' + path)));
    const out = handler(body, { user: auth.user, token: auth.token, traceId: 'trace-refresh' });
    if (out?.status === 'error') return send(res, 200, JSON.stringify(out));
    return send(res, 200, envelope(out));
  }

  let server;
  const listen = (at) =>
    new Promise((ok, failed) => {
      server = createServer((req, res) => handle(req, res).catch((e) => send(res, 500, String(e), 'text/plain')));
      server.on('error', failed);
      server.listen(at, '127.0.0.1', () => ok(server.address().port));
    });
  const actualPort = await listen(port);
  fake.origin = `http://127.0.0.1:${actualPort}`;
  fake.baseUrl = `${fake.origin}/api`;

  Object.assign(fake, {
    /** The last code sent to `email` for `scene`. */
    emailCode: (email, scene = 'sign_in') => codes.get(scene + ':' + email),
    /** The next replies of `path`, in order, before its own ones resume. */
    script(path, ...replies) {
      scripted.set(path, [...(scripted.get(path) ?? []), ...replies]);
    },
    /** Every access token issued so far answers 1004 from now on. */
    expireAccessTokens() {
      for (const entry of accessTokens.values()) entry.expired = true;
    },
    accessTokenValid: (t) => accessTokens.get(t)?.expired === false,
    addModel: (type, name, bytes) => models.set(type + '/' + name, bytes),
    /** Replaces the sign-in methods of the user of `email` ({provider, email, primary?} each). */
    setIdentities(email, identities) {
      const user = users.get(email);
      if (!user) throw new Error('no user ' + email);
      user.identities = identities.map((i) => ({ ...i }));
    },
    // null: a model archive goes whole; {chunkBytes, pauseMs, hold}: in chunks.
    modelStream: null,
    heldCount: () => held.size,
    releaseHeld() {
      for (const res of held) send(res, 200, envelope({ identities: [] }));
      held.clear();
    },
    /** Closes the server (a stopped service); start() opens it again on the same port. */
    async stop() {
      for (const res of held) res.destroy();
      held.clear();
      for (const h of aiHeld.splice(0)) h.res.destroy();
      server.closeAllConnections?.();
      await new Promise((r) => server.close(() => r()));
    },
    start: () => listen(actualPort),
    close: () => fake.stop(),
    countOf: (path) => requests.filter((r) => r.path === path).length,
    /** The next answers of one kind of intelligent_summary request, in order:
     *  'hold' (kept open), {errCode, error} (a failure) or {text}. */
    aiScript(kind, ...replies) {
      aiScripted.set(kind, [...(aiScripted.get(kind) ?? []), ...replies]);
    },
    aiCount: (kind) => fake.aiRequests.filter((r) => r.kind === kind).length,
    aiHeldCount: (kind) => aiHeld.filter((h) => kind === undefined || h.kind === kind).length,
    /** Answers the held requests of a kind, with `text` or the kind's default. */
    releaseAi(kind, text) {
      for (const h of aiHeld.filter((x) => x.kind === kind)) {
        const out = text ?? fake.aiText[kind](h.body.system_prompt, h.body.user_prompt);
        send(h.res, 200, envelope({ output_text: out }));
      }
      aiHeld.splice(0, aiHeld.length, ...aiHeld.filter((x) => x.kind !== kind));
    },
  });
  return fake;
}
