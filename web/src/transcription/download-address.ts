// The signed address of a model archive: the account service's request of
// "download_models" with its common headers and a fresh nonce, the
// archive's type and name enciphered under that nonce in the query.
import type { AccountClient } from '../account';
import type { ModelDownloadAddressMaker } from './local-model-service';

export function accountDownloadAddress(client: Pick<AccountClient, 'sendWithNonce' | 'encrypt'>): ModelDownloadAddressMaker {
  return (download) =>
    client.sendWithNonce('download_models', async ({ url, headers, nonce }) => {
      const address = new URL(url);
      address.searchParams.append('type', await client.encrypt(download.type, nonce));
      address.searchParams.append('name', await client.encrypt(download.name, nonce));
      address.searchParams.append('nonce', nonce);
      return { url: address.toString(), headers };
    });
}
