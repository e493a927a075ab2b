export function idTokenFor(claims: Record<string, unknown>): string;
export interface FakeOAuthProvider {
  baseUrl: string;
  clientId?: string;
  clientSecret?: string;
  email: string;
  name: string;
  authorizations: Array<Record<string, string>>;
  tokenRequests: Array<{ form: Record<string, string>; headers: Record<string, string | undefined>; order: string[] }>;
  nextAuthorization: Array<'wrong-state' | 'error'>;
  nextToken: Array<'400' | 'no-id-token'>;
  problems: string[];
  close(): Promise<void>;
}
export function startOAuthProvider(options?: { clientId?: string; clientSecret?: string; email?: string; name?: string }): Promise<FakeOAuthProvider>;
