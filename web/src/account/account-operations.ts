// The account operations behind the login dialog and the account page:
// e-mail codes, proving the current identity, binding and unbinding
// identities, changing the e-mail or the name, and deleting the account.
// Each is one or two service calls, then a change of the auth state.
//
// Guaranteed: after a deletion at the service every local file removal is
// tried and the session ends, before the removal failures are reported
// together; no e-mail code reaches the log.
// Thread rule: a page has one thread.
import { removeAllFiles, type FileCommandPort } from '../files';
import type { AccountClient, AccountLog } from './account-client';
import { apiResponseError, type ApiResult } from './api-error';
import { AuthEventType } from './auth-events';
import type { AuthService } from './auth-service';
import { mapIdentities, toWireCredential, type AccountCredential, type Identity, type Session } from './auth-types';

export type EmailCodeScene = 'sign_in' | 'preview' | 'bind';
export const EMAIL_CODE_SCENES: readonly EmailCodeScene[] = ['sign_in', 'preview', 'bind'];

export interface AccountOperationsDeps {
  client: AccountClient;
  auth: AuthService;
  files?: () => FileCommandPort | undefined;
  log: AccountLog;
}

/** The name found under user_name (else userName) as a text that is not
 *  blank, looking inward through data, user and usage. */
export function findUserName(payload: unknown, depth = 0): string | undefined {
  if (!payload || typeof payload !== 'object' || depth > 8) return undefined;
  const v = payload as Record<string, unknown>;
  const own = v.user_name !== undefined ? v.user_name : v.userName;
  if (typeof own === 'string' && own.trim() !== '') return own;
  const inner = ['data', 'user', 'usage'].find((k) => v[k] !== undefined);
  return inner ? findUserName(v[inner], depth + 1) : undefined;
}

export class AccountOperations {
  constructor(private readonly deps: AccountOperationsDeps) {}

  async sendEmailCode(email: string, scene: EmailCodeScene): Promise<ApiResult<{ expireSeconds: number }>> {
    const r = await this.deps.client.postEncrypted<{ expire_seconds?: number }>('email/send_code', { email, scene });
    return r.ok ? { ok: true, data: { expireSeconds: Number(r.data?.expire_seconds ?? 0) } } : r;
  }

  async verifyPreview(credential: AccountCredential): Promise<ApiResult<{ ok: true }>> {
    const r = await this.deps.client.postEncrypted('identities/verify_preview', { current_credential: toWireCredential(credential) });
    return r.ok ? { ok: true, data: { ok: true } } : r;
  }

  private async confirmAndReload(operation: string, path: string, body: unknown): Promise<void> {
    const { client, log, auth } = this.deps;
    log.info(`[auth-direct-port] ${operation} start`);
    const r = await client.postEncrypted(path, body);
    log.info(`[auth-direct-port] ${operation} http finish ok=${r.ok}`);
    if (!r.ok) {
      log.warn(`[auth-direct-port] ${operation} http error errCode=${r.error.errCode}`);
      throw apiResponseError(r.error.errCode, r.error.message, r.error.displayType, r.error.payload);
    }
    const listed = await client.postEncrypted('identities', {});
    if (!listed.ok) throw new Error(listed.error.message);
    auth.replaceIdentities(mapIdentities(listed.data));
    log.info(`[auth-direct-port] ${operation} refresh-identities finish`);
  }

  bindIdentity(input: { currentCredential: AccountCredential; newCredential: AccountCredential }): Promise<void> {
    return this.confirmAndReload('bind-identity', 'identities/bind/confirm', {
      current_credential: toWireCredential(input.currentCredential),
      new_credential: toWireCredential(input.newCredential),
    });
  }

  unbindIdentity(input: { providerToUnbind: 'google' | 'apple'; currentCredential: AccountCredential }): Promise<void> {
    return this.confirmAndReload('unbind-identity', 'identities/unbind/confirm', {
      provider_to_unbind: input.providerToUnbind,
      current_credential: toWireCredential(input.currentCredential),
    });
  }

  changeEmail(input: { currentCredential: AccountCredential; newEmailCredential: AccountCredential }): Promise<void> {
    return this.confirmAndReload('change-email', 'email/change/confirm', {
      current_credential: toWireCredential(input.currentCredential),
      new_email_credential: toWireCredential(input.newEmailCredential),
    });
  }

  async changeUserName(userName: string): Promise<{ userName: string }> {
    const r = await this.deps.client.postEncrypted('change_user', { user_name: userName });
    if (!r.ok) throw new Error(r.error.message);
    const name = findUserName(r.data) ?? userName.trim();
    this.deps.auth.setUserName(name);
    return { userName: name };
  }

  async deleteAccount(): Promise<void> {
    const { auth, client, files, log } = this.deps;
    if (!(await auth.hasSession())) return;
    const r = await client.postEncrypted('delete_user', {});
    if (!r.ok) throw new Error(r.error.message);
    const port = files?.();
    let failures: Array<{ id: number; message: string }> = [];
    try {
      failures = port ? await removeAllFiles(port) : [];
    } catch (e) {
      failures = [{ id: 0, message: e instanceof Error ? e.message : String(e) }];
    }
    await auth.endSession(AuthEventType.DELETED);
    if (failures.length) {
      log.warn(`[auth-direct-port] delete-account left ${failures.length} files`);
      throw new Error('Failed to remove local files: ' + failures.map((f) => `${f.id}: ${f.message}`).join('; '));
    }
  }

  async finishBind(session: Session, identities: Identity[]): Promise<{ ok: true }> {
    await this.deps.auth.finishSignIn(session, identities);
    return { ok: true };
  }
}
