// Where the signed-in session's record is kept: only in the desktop
// keyring (the shell's "secret" service), never in local storage. A record
// an earlier version left in local storage is moved on first read. When the
// keyring cannot be reached, a written record lives in memory for this run
// only and the write fails with the keyring's cause.
//
// Guaranteed: a record carries the base URL that issued it; a record
// without a positive userId is never written; the local-storage copy is
// gone after the first read, whatever the keyring said.
// Not guaranteed: that a record survives the run when the keyring is away.
// Thread rule: a page has one thread.
import { errorText, secretDelete, secretGet, secretSet } from '../native';
import { readLegacyAuthSession, removeLegacyAuthSession } from '../settings';

export type SessionProvider = 'google' | 'email';

export interface StoredSession {
  userId: number;
  deviceId: number;
  deviceUuid: string;
  provider: SessionProvider;
  accessToken: string;
  refreshToken: string;
  traceId: string;
  // The account service's base URL that issued the tokens.
  baseUrl: string;
}

export interface SecretPort {
  get(): Promise<string | null>;
  set(secret: string, issuer: string): Promise<unknown>;
  delete(): Promise<unknown>;
}

export interface SessionRecordStore {
  read(): Promise<StoredSession | undefined>;
  write(record: StoredSession): Promise<void>;
  remove(): Promise<void>;
}

export const INVALID_USER_ID = 'Invalid auth session: userId must be a positive number';
export const STORE_UNAVAILABLE = 'Protected credential store unavailable: ';

export const nativeSecretPort: SecretPort = { get: secretGet, set: secretSet, delete: secretDelete };

const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : Number(v));

/** The record in its stored form, or nothing when it is not one. A record
 *  without an issuer (an earlier version's) takes `issuer`. */
export function parseStoredSession(value: unknown, issuer?: string): StoredSession | undefined {
  const v = (typeof value === 'string' ? safeJson(value) : value) as Record<string, unknown> | undefined;
  if (!v || typeof v !== 'object') return undefined;
  const userId = num(v.userId);
  if (!Number.isInteger(userId) || userId <= 0) return undefined;
  const accessToken = text(v.accessToken);
  if (!accessToken) return undefined;
  const baseUrl = text(v.baseUrl) || issuer || '';
  if (!baseUrl) return undefined;
  return {
    userId,
    deviceId: num(v.deviceId) || 0,
    deviceUuid: text(v.deviceUuid),
    provider: v.provider === 'google' ? 'google' : 'email',
    accessToken,
    refreshToken: text(v.refreshToken),
    traceId: text(v.traceId),
    baseUrl,
  };
}

function safeJson(s: string): unknown {
  try {
    return JSON.parse(s);
  } catch {
    return undefined;
  }
}

export interface SecretSessionStoreDeps {
  secret?: SecretPort;
  // The base URL in force, given to a moved record that names none.
  currentBaseUrl: () => string | undefined;
  warn: (line: string) => void;
}

export class SecretSessionStore implements SessionRecordStore {
  private memory: StoredSession | undefined;
  private readonly secret: SecretPort;

  constructor(private readonly deps: SecretSessionStoreDeps) {
    this.secret = deps.secret ?? nativeSecretPort;
  }

  async read(): Promise<StoredSession | undefined> {
    const legacy = readLegacyAuthSession();
    if (legacy !== undefined) {
      removeLegacyAuthSession();
      const moved = parseStoredSession(legacy, this.deps.currentBaseUrl());
      if (moved) {
        try {
          await this.write(moved);
        } catch (e) {
          this.deps.warn('[auth-session] moving the earlier session record failed: ' + errorText(e));
        }
        return moved;
      }
    }
    if (this.memory) return this.memory;
    let stored: string | null;
    try {
      stored = await this.secret.get();
    } catch (e) {
      this.deps.warn('[auth-session] protected store unreadable: ' + errorText(e));
      return undefined;
    }
    return stored === null ? undefined : parseStoredSession(stored);
  }

  async write(record: StoredSession): Promise<void> {
    if (!Number.isInteger(record.userId) || record.userId <= 0) throw new Error(INVALID_USER_ID);
    try {
      await this.secret.set(JSON.stringify(record), record.baseUrl);
      this.memory = undefined;
    } catch (e) {
      this.memory = record;
      throw new Error(STORE_UNAVAILABLE + errorText(e));
    }
  }

  async remove(): Promise<void> {
    this.memory = undefined;
    removeLegacyAuthSession();
    try {
      await this.secret.delete();
    } catch (e) {
      this.deps.warn('[auth-session] protected store delete failed: ' + errorText(e));
    }
  }
}
