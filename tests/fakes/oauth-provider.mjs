// A fake of Google's OAuth 2.0 endpoints for installed applications on
// 127.0.0.1: the authorization endpoint checks its parameters and redirects
// the browser to the loopback redirect URI with a code, and the token
// endpoint checks the code, the client and the PKCE verifier and answers an
// ID token (unsigned: the account service checks tokens, the page does not).
// A test scripts the next authorization ("wrong-state", "error") or token
// reply ("400", "no-id-token").
import { createHash, randomBytes } from 'node:crypto';
import { createServer } from 'node:http';

const b64url = (buf) => Buffer.from(buf).toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

export function idTokenFor(claims) {
  return [b64url(JSON.stringify({ alg: 'none', typ: 'JWT' })), b64url(JSON.stringify(claims)), 'sig'].join('.');
}

export async function startOAuthProvider({ clientId, clientSecret, email = 'google.user@example.test', name = 'Google User' } = {}) {
  const codes = new Map(); // code -> {challenge, redirectUri}
  const fake = {
    clientId,
    clientSecret,
    email,
    name,
    authorizations: [],
    tokenRequests: [],
    nextAuthorization: [],
    nextToken: [],
    problems: [],
  };
  const send = (res, status, body, headers = {}) => res.writeHead(status, { 'content-type': 'application/json', ...headers }).end(body);

  async function handle(req, res) {
    const url = new URL(req.url, 'http://fake');
    if (req.method === 'GET' && url.pathname === '/o/oauth2/v2/auth') {
      const p = Object.fromEntries(url.searchParams);
      fake.authorizations.push(p);
      const wrong = [];
      if (fake.clientId && p.client_id !== fake.clientId) wrong.push('client_id');
      if (!/^http:\/\/127\.0\.0\.1:\d+$/.test(p.redirect_uri ?? '')) wrong.push('redirect_uri');
      if (p.response_type !== 'code') wrong.push('response_type');
      if (p.scope !== 'openid email profile') wrong.push('scope');
      if (!/^[0-9a-f]{32}$/.test(p.state ?? '')) wrong.push('state');
      if (!/^[A-Za-z0-9_-]{43}$/.test(p.code_challenge ?? '')) wrong.push('code_challenge');
      if (p.code_challenge_method !== 'S256') wrong.push('code_challenge_method');
      if (wrong.length) {
        fake.problems.push('authorization: ' + wrong.join(','));
        return send(res, 400, JSON.stringify({ error: 'invalid_request', wrong }));
      }
      const script = fake.nextAuthorization.shift();
      const back = new URL(p.redirect_uri + '/');
      if (script === 'error') {
        back.searchParams.set('error', 'access_denied');
        back.searchParams.set('state', p.state);
      } else {
        const code = '4/' + randomBytes(12).toString('hex');
        codes.set(code, { challenge: p.code_challenge, redirectUri: p.redirect_uri });
        back.searchParams.set('code', code);
        back.searchParams.set('state', script === 'wrong-state' ? p.state.slice(0, -1) + (p.state.endsWith('0') ? '1' : '0') : p.state);
      }
      return send(res, 302, '', { location: back.toString(), 'content-type': 'text/plain' });
    }
    if (req.method === 'POST' && url.pathname === '/token') {
      const chunks = [];
      for await (const c of req) chunks.push(c);
      const form = Object.fromEntries(new URLSearchParams(Buffer.concat(chunks).toString('utf8')));
      fake.tokenRequests.push({ form, headers: req.headers, order: Object.keys(form) });
      const script = fake.nextToken.shift();
      if (script === '400') return send(res, 400, JSON.stringify({ error: 'invalid_grant' }));
      const issued = codes.get(form.code);
      codes.delete(form.code);
      const verified =
        issued &&
        form.grant_type === 'authorization_code' &&
        form.redirect_uri === issued.redirectUri &&
        (!fake.clientId || form.client_id === fake.clientId) &&
        (fake.clientSecret === undefined || form.client_secret === fake.clientSecret) &&
        b64url(createHash('sha256').update(form.code_verifier ?? '', 'utf8').digest()) === issued.challenge;
      if (!verified) {
        fake.problems.push('token: refused');
        return send(res, 400, JSON.stringify({ error: 'invalid_grant' }));
      }
      const reply = { access_token: 'ya29.' + randomBytes(8).toString('hex'), token_type: 'Bearer', expires_in: 3599 };
      if (script !== 'no-id-token') reply.id_token = idTokenFor({ iss: 'fake', email: fake.email, name: fake.name, sub: '1' });
      return send(res, 200, JSON.stringify(reply));
    }
    send(res, 404, JSON.stringify({ error: 'not_found' }));
  }

  const server = createServer((req, res) => handle(req, res).catch((e) => send(res, 500, String(e))));
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  fake.baseUrl = `http://127.0.0.1:${server.address().port}`;
  fake.close = () => new Promise((r) => server.close(() => r()));
  return fake;
}
