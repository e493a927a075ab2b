import { beforeEach, describe, expect, it } from 'vitest';
import { writeDeveloperServerBaseUrl } from '../settings';
import { loadServiceConfig } from './load-service-config';
import { currentServerBaseUrl, mergeServiceConfig, type ServiceConfig } from './service-config';

const BASE: ServiceConfig = {
  accountBaseUrl: 'https://account.tavro.invalid/api',
  accountIv: '0000000000000000',
  googleClientId: 'id.invalid',
  googleClientSecret: '',
  googleAuthBaseUrl: 'https://accounts.google.invalid',
  googleTokenBaseUrl: 'https://oauth2.google.invalid',
  crashReportDsn: '',
  analytics: { apiKey: '', projectId: '', appId: '', measurementId: '' },
  links: { contactUrl: 'c', downloadUrl: 'd', supportEmail: 's', termsUrl: 't', privacyUrl: 'p', websiteHost: 'h', websiteUrl: 'https://h' },
};

beforeEach(() => localStorage.clear());

describe('service settings over the built-in values', () => {
  it('overrides key by key, nested groups too, and ignores unknown keys', () => {
    const warnings: string[] = [];
    const out = mergeServiceConfig(
      BASE,
      { accountBaseUrl: 'http://127.0.0.1:9/api/', accountIv: ' 0123456789abcdef ', links: { termsUrl: 'T' }, analytics: { apiKey: 'k' }, other: 1 },
      (w) => warnings.push(w),
    );
    expect(out.accountBaseUrl).toBe('http://127.0.0.1:9/api');
    expect(out.accountIv).toBe('0123456789abcdef');
    expect(out.links).toEqual({ ...BASE.links, termsUrl: 'T' });
    expect(out.analytics.apiKey).toBe('k');
    expect(out.googleClientId).toBe(BASE.googleClientId);
    expect(warnings).toEqual([]);
  });

  const refused = [
    ['plain http to another host', { googleTokenBaseUrl: 'http://oauth.example.com' }, 'googleTokenBaseUrl'],
    ['another scheme', { accountBaseUrl: 'ftp://a.test/api' }, 'accountBaseUrl'],
    ['not a text', { googleClientSecret: 5 }, 'googleClientSecret'],
  ] as const;
  it.each(refused)('keeps the built-in value over %s, with a warning', (_n, file, key) => {
    const warnings: string[] = [];
    const out = mergeServiceConfig(BASE, file, (w) => warnings.push(w));
    expect(out[key]).toBe(BASE[key]);
    expect(warnings.join('\n')).toContain(key);
  });

  it('reads the file, and keeps the built-in values when it is missing or broken', async () => {
    const file = (text: string | undefined) => async () => text;
    expect((await loadServiceConfig(file('{"googleClientId":"x"}'), BASE, () => {})).googleClientId).toBe('x');
    expect(await loadServiceConfig(file(undefined), BASE, () => {})).toBe(BASE);
    const warnings: string[] = [];
    expect(await loadServiceConfig(file('{oops'), BASE, (w) => warnings.push(w))).toBe(BASE);
    expect(warnings[0]).toContain('service-settings.json is not JSON');
  });

  it('the developer override still wins over the file', () => {
    const config = mergeServiceConfig(BASE, { accountBaseUrl: 'https://file.test/api' }, () => {});
    expect(currentServerBaseUrl(config)).toBe('https://file.test/api');
    writeDeveloperServerBaseUrl('https://dev.test/api');
    expect(currentServerBaseUrl(config)).toBe('https://dev.test/api');
  });
});
