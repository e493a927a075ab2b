#!/usr/bin/env node
// A stand-in for the desktop's web browser: opens one URL the way a browser
// would for the sign-in, following redirects (to the OAuth provider's
// redirect target, the program's loopback listener) and reading each page.
// Each URL it was opened with is appended to $TAVRO_FAKE_BROWSER_LOG.
// Usage: fake-browser.mjs URL  (or, as a module: followInBrowser(url))
import { appendFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export async function followInBrowser(start, { maxHops = 5 } = {}) {
  const visited = [];
  let url = start;
  for (let hop = 0; hop <= maxHops; hop++) {
    visited.push(url);
    const reply = await fetch(url, { redirect: 'manual', headers: { 'user-agent': 'FakeBrowser/1.0' } });
    const body = await reply.text();
    const location = reply.headers.get('location');
    if (reply.status >= 300 && reply.status < 400 && location) {
      url = new URL(location, url).toString();
      continue;
    }
    return { visited, status: reply.status, body };
  }
  throw new Error('too many redirects from ' + start);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const url = process.argv[2];
  if (process.env.TAVRO_FAKE_BROWSER_LOG) appendFileSync(process.env.TAVRO_FAKE_BROWSER_LOG, url + '\n');
  followInBrowser(url).then(
    (r) => {
      if (process.env.TAVRO_FAKE_BROWSER_LOG) appendFileSync(process.env.TAVRO_FAKE_BROWSER_LOG, 'status ' + r.status + '\n');
    },
    (e) => {
      if (process.env.TAVRO_FAKE_BROWSER_LOG) appendFileSync(process.env.TAVRO_FAKE_BROWSER_LOG, 'error ' + e.message + '\n');
      process.exitCode = 1;
    },
  );
}
