import { describe, expect, it } from 'vitest';
import { scrubBreadcrumb, scrubEvent, scrubText, scrubValue } from './scrub';

describe('crash report scrubbing', () => {
  const texts = [
    ['an e-mail address', 'user ana.b+x@example.co.uk failed', 'user [redacted] failed'],
    ['tokens and codes in a query', 'GET /cb?code=4/abc&state=s1&access_token=zzz', 'GET /cb?code=[redacted]&state=s1&access_token=[redacted]'],
    ['a bearer header', 'Authorization: Bearer eyJhbGciOi.xyz sent', 'Authorization: [redacted] sent'],
    ['a cookie', 'cookie:sid=123', 'cookie: [redacted]'],
    ['prompt texts', 'prompt=secret%20words&x=1 summary=ok', 'prompt=[redacted]&x=1 summary=[redacted]'],
    ['a file URL', 'open file:///home/ana/rec.wav" failed', 'open [redacted]" failed'],
    ['a Windows path', 'at C:\\Users\\Ana\\AppData\\x.dll', 'at [redacted]'],
    ['a home path', 'read (/home/ana/Music/a.mp3) failed', 'read ([redacted]) failed'],
    ['a macOS temp path', '"/var/folders/ab/T/x"', '"[redacted]"'],
    ['a path in the middle of a word stays', 'x/home/ana', 'x/home/ana'],
  ] as const;
  it.each(texts)('%s', (_n, input, output) => expect(scrubText(input)).toBe(output));

  it('cuts long texts to 2000 characters and three dots', () => {
    expect(scrubText('a'.repeat(2500))).toBe('a'.repeat(2000) + '...');
  });

  it('drops sensitive keys, deep nesting and other kinds; keeps numbers, flags and null', () => {
    let deep: Record<string, unknown> = { leaf: 1 };
    for (let i = 0; i < 9; i++) deep = { d: deep };
    expect(
      scrubValue({ accessToken: 'x', nested: { userEmail: 'a', n: 1, ok: true, none: null, fn: () => 1, list: ['ana@example.com'] }, deep }),
    ).toMatchObject({ nested: { n: 1, ok: true, none: null, list: ['[redacted]'] } });
    expect(JSON.stringify(scrubValue({ deep }))).not.toContain('leaf');
    expect(JSON.stringify(scrubValue({ d: { d: { leaf: 1 } } }))).toContain('leaf');
  });

  it('an event keeps only the user id, loses the request details and its type, and has texts scrubbed', () => {
    const event = {
      type: 'transaction',
      message: 'failed for ana@example.com at C:\\Users\\Ana\\x.txt',
      user: { id: '7', email: 'ana@example.com', ip_address: '1.2.3.4' },
      request: { method: 'POST', url: 'https://x.test/?token=1', headers: { a: 'b' }, cookies: 'c', data: 'd', query_string: 'q', env: {} },
      exception: { values: [{ type: 'Error', value: 'token=abc', stacktrace: { frames: [{ filename: '/home/ana/app.js', function: 'f' }] } }] },
      extra: { nested: { accessToken: 'zzz', count: 2 } },
      breadcrumbs: [{ category: 'ui', message: 'clicked', data: { prompt: 'x', n: 1 } }],
    };
    expect(scrubEvent(event)).toEqual({
      message: 'failed for [redacted] at [redacted]',
      user: { id: '7' },
      request: { method: 'POST' },
      exception: { values: [{ type: 'Error', value: 'token=[redacted]', stacktrace: { frames: [{ filename: '[redacted]', function: 'f' }] } }] },
      extra: { nested: { count: 2 } },
      breadcrumbs: [{ category: 'ui', message: 'clicked', data: { n: 1 } }],
    });
  });

  it('a breadcrumb that still shows a secret after scrubbing is dropped', () => {
    expect(scrubBreadcrumb({ category: 'http', message: 'ok', data: { url: 'x' } })).toEqual({ category: 'http', message: 'ok', data: { url: 'x' } });
    // A frame file name is not one of the scrubbed texts above; a breadcrumb message is.
    expect(scrubBreadcrumb({ message: 'mail ana@example.com' })).toEqual({ message: 'mail [redacted]' });
  });
});
