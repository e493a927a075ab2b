import { afterEach, describe, expect, it } from 'vitest';
import { readDeveloperServerBaseUrl } from '../settings';
import { AboutService, feedbackMailUrl, InvalidServerAddressError } from './about-service';

afterEach(() => localStorage.clear());

const links = { contactUrl: '', downloadUrl: 'https://dl.example.test/tavro', supportEmail: 'help@example.test', termsUrl: '', privacyUrl: '', websiteHost: '', websiteUrl: '' };

function service() {
  const discarded: number[] = [];
  const about = new AboutService({
    config: { accountBaseUrl: 'https://api.example.test/api', links },
    discardSession: async () => void discarded.push(1),
  });
  return { about, discarded };
}

describe('the server address', () => {
  it.each(['http://example.org', 'ftp://127.0.0.1/api', 'not a url', '   '])('refuses %j and keeps the session', async (text) => {
    const { about, discarded } = service();
    await expect(about.saveServerAddress(text)).rejects.toBeInstanceOf(InvalidServerAddressError);
    expect(readDeveloperServerBaseUrl()).toBeUndefined();
    expect(discarded).toEqual([]);
  });

  it('drops the session before another address is used, not for the one in use', async () => {
    const { about, discarded } = service();
    await about.saveServerAddress('https://api.example.test/api/');
    expect(discarded).toEqual([]);
    await about.saveServerAddress(' http://127.0.0.1:8123/api?x=1 ');
    expect(readDeveloperServerBaseUrl()).toBe('http://127.0.0.1:8123/api');
    expect(discarded).toEqual([1]);
    expect(about.serverAddress()).toBe('http://127.0.0.1:8123/api');
    await about.restoreServerAddress();
    expect(readDeveloperServerBaseUrl()).toBeUndefined();
    expect(discarded).toEqual([1, 1]);
    expect(about.serverAddress()).toBe('https://api.example.test/api');
  });

  it('stores nothing when the session cannot be dropped', async () => {
    const about = new AboutService({
      config: { accountBaseUrl: 'https://api.example.test/api', links },
      discardSession: async () => Promise.reject(new Error('Request timed out')),
    });
    await expect(about.saveServerAddress('https://other.example.test/api')).rejects.toThrow('Request timed out');
    expect(readDeveloperServerBaseUrl()).toBeUndefined();
  });
});

describe('the feedback mail', () => {
  it('addresses the support mailbox with the subject and one line per label', () => {
    const url = feedbackMailUrl('help@example.test', 'Tavro Feedback', [
      ['User ID', '1001'],
      ['App Version', '1.0.58'],
      ['OS Version', 'Linux 12'],
    ]);
    expect(url).toBe('mailto:help@example.test?subject=Tavro%20Feedback&body=User%20ID%3A%201001%0D%0AApp%20Version%3A%201.0.58%0D%0AOS%20Version%3A%20Linux%2012');
    const parsed = new URL(url);
    expect(parsed.searchParams.get('body')).toBe('User ID: 1001\r\nApp Version: 1.0.58\r\nOS Version: Linux 12');
  });
});
