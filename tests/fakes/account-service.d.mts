// The fake account service's face, for the front end's typed tests.
export const DEFAULT_IV: string;

export interface RecordedRequest {
  path: string;
  method: string;
  headers: Record<string, string | undefined>;
  query: Record<string, string>;
  nonce?: string;
  at: number;
  body?: any;
  // A model archive asked from this byte on ("Range: bytes=N-").
  rangeStart?: number;
}

export type ScriptedReply =
  | 'hold'
  | 'html'
  | 'no-nonce'
  | 'no-msg'
  | { raw: unknown }
  | { payload: unknown }
  | { errCode: number; error?: string; displayType?: string };

export interface Submission {
  requestId: string;
  fileName?: string;
  mimeType?: string;
  head?: string;
  bytes?: Uint8Array;
  params?: { lang: string; audio_duration: number };
}

export type AiKind = 'summary' | 'title' | 'templateTranslation';
export type AiReply = 'hold' | { errCode: number; error?: string } | { text: string };
export function aiKindOf(systemPrompt: string, userPrompt: string): AiKind;

export interface FakeAccountService {
  iv: string;
  origin: string;
  baseUrl: string;
  requests: RecordedRequest[];
  submissions: Submission[];
  refuseRefresh: boolean;
  rotateRefreshToken: boolean;
  withoutPrimaryEmail: boolean;
  transcription: { pollsBeforeDone: number; status: string; segments: unknown[]; errorMessage: string };
  summaryText: (system: string, user: string) => string | undefined;
  aiText: Record<AiKind, (system: string, user: string) => string | undefined>;
  aiRequests: Array<{ kind: AiKind; system: string; user: string; at: number }>;
  aiScript(kind: AiKind, ...replies: AiReply[]): void;
  aiCount(kind: AiKind): number;
  aiHeldCount(kind?: AiKind): number;
  releaseAi(kind: AiKind, text?: string): void;
  release: null | {
    version: string;
    notes?: string;
    bytes: Uint8Array;
    signature: string;
    stream?: { chunkBytes?: number; pauseMs?: number; hold?: boolean };
  };
  releaseSent: Array<{ at: number; bytes: number }>;
  emailCode(email: string, scene?: string): string | undefined;
  script(path: string, ...replies: ScriptedReply[]): void;
  expireAccessTokens(): void;
  accessTokenValid(token: string): boolean;
  addModel(type: string, name: string, bytes: Uint8Array): void;
  setIdentities(email: string, identities: Array<{ provider: string; email?: string; primary?: boolean }>): void;
  modelStream: null | { chunkBytes?: number; pauseMs?: number; hold?: boolean };
  heldCount(): number;
  releaseHeld(): void;
  stop(): Promise<void>;
  start(): Promise<number>;
  close(): Promise<void>;
  countOf(path: string): number;
}

export function startAccountService(options?: { iv?: string; port?: number }): Promise<FakeAccountService>;
export function parseMultipart(
  body: Uint8Array,
  contentType: string | undefined,
): Array<{ name?: string; filename?: string; type?: string; data: Uint8Array; head: string }>;
