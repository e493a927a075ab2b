// The signed address of a model archive against the fake account service:
// it fetches the archive with the headers it was handed.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startAccountService, type FakeAccountService } from '../../../tests/fakes/account-service.mjs';
import { AccountClient } from '../account';
import { memoryLog, nodeHttp } from '../account/testing/node-http';
import { signInByEmail } from '../account/testing/signed-in';
import { accountDownloadAddress } from './download-address';

let fake: FakeAccountService;
beforeAll(async () => {
  fake = await startAccountService();
});
afterAll(() => fake.close());

describe('model download address', () => {
  it('carries the enciphered type and name, the nonce in clear and the headers of that nonce', async () => {
    const client = new AccountClient({ config: { accountBaseUrl: fake.baseUrl, accountIv: fake.iv }, http: nodeHttp, log: memoryLog() });
    // The archive is the signed-in user's to fetch.
    const { accessToken } = await signInByEmail(client, fake, 'm@example.test');
    client.setAuthContextProvider(() => ({ accessToken, deviceId: 1, deviceUuid: 'u', traceId: 't', userId: 1 }));
    fake.addModel('whisper', 'ggml-small.zip', new Uint8Array([80, 75, 3, 4]));
    const request = await accountDownloadAddress(client)({ type: 'whisper', name: 'ggml-small.zip' });
    const url = new URL(request.url);
    expect(url.pathname).toBe('/api/download_models');
    expect(url.searchParams.get('nonce')).toBe(request.headers.Nonce);
    expect(url.searchParams.get('type')).toMatch(/^[0-9a-f]+$/);
    expect(request.headers.Authorization).toBe('Bearer ' + accessToken);
    const reply = await fetch(request.url, { headers: request.headers });
    expect([...new Uint8Array(await reply.arrayBuffer())]).toEqual([80, 75, 3, 4]);
    expect(fake.requests.at(-1)!.body).toEqual({ type: 'whisper', name: 'ggml-small.zip' });
  });

  it('fetches the rest of the archive from a byte on, as a resumed download asks', async () => {
    const client = new AccountClient({ config: { accountBaseUrl: fake.baseUrl, accountIv: fake.iv }, http: nodeHttp, log: memoryLog() });
    const { accessToken } = await signInByEmail(client, fake, 'r@example.test');
    client.setAuthContextProvider(() => ({ accessToken, deviceId: 1, deviceUuid: 'u', traceId: 't', userId: 1 }));
    fake.addModel('whisper', 'ggml-base.zip', new Uint8Array([80, 75, 3, 4, 9, 8, 7]));
    for (const stream of [null, { chunkBytes: 2, pauseMs: 1 }]) {
      fake.modelStream = stream;
      const request = await accountDownloadAddress(client)({ type: 'whisper', name: 'ggml-base.zip' });
      const reply = await fetch(request.url, { headers: { ...request.headers, Range: 'bytes=4-' } });
      expect(reply.status).toBe(206);
      expect(reply.headers.get('content-range')).toBe('bytes 4-6/7');
      expect([...new Uint8Array(await reply.arrayBuffer())]).toEqual([9, 8, 7]);
      expect(fake.requests.at(-1)!.rangeStart).toBe(4);
    }
    fake.modelStream = null;
  });
});
