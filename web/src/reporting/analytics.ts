// The usage-analytics gate: events are dropped while the switch is off;
// otherwise they carry the platform, the user's hashed reference and the
// version, are logged, and go to the analytics client. This build ships no
// analytics service: without a configured client the events stop at the
// log line.
import type { AnalyticsConfig } from '../config';
import { analyticsEnabledFromStorageValue, onStorageChange, StorageKeys, writeAnalyticsEnabled } from '../settings';

export interface AnalyticsClient {
  logEvent(name: string, params: Record<string, unknown>): void;
  setCollectionEnabled(enabled: boolean): void;
}

export interface AnalyticsGateDeps {
  enabled: boolean;
  client?: AnalyticsClient;
  clientVersion: () => string;
  // The signed-in session's e-mail and trace id, when authenticated.
  session: () => { email?: string; traceId?: string } | undefined;
  log: (line: string) => void;
  debug: (line: string) => void;
}

// Hex of the first 6 bytes of SHA-256 over the e-mail's UTF-8 bytes.
export async function authTypeOf(email: string | undefined): Promise<string> {
  if (!email) return '';
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(email)));
  return 'u_' + Array.from(digest.slice(0, 6), (b) => b.toString(16).padStart(2, '0')).join('');
}

export const analyticsConfigured = (config: AnalyticsConfig): boolean =>
  [config.apiKey, config.projectId, config.appId, config.measurementId].every((v) => v !== '');

/** The failure's reason, code or message, in the report's few words. */
export function failReasonOf(failure: { reason?: unknown; errorCode?: unknown; message?: unknown } | undefined): string {
  const raw = [failure?.reason, failure?.errorCode, failure?.message].find((v) => typeof v === 'string' && v !== '');
  const t = typeof raw === 'string' ? raw.toLowerCase() : '';
  if (!t) return 'unknown';
  if (['network', 'offline', 'connection', 'fetch', 'dns', 'unreachable'].some((w) => t.includes(w))) return 'network_error';
  if (['timeout', 'timedout', 'timed_out', 'deadlineexceeded'].some((w) => t.includes(w))) return 'timeout';
  if (['server', '5xx', '500', '502', '503', '504', 'runtime', 'runtimeerror', 'internal'].some((w) => t.includes(w))) return 'server_error';
  return 'unknown';
}

export class AnalyticsGate {
  private enabled: boolean;

  constructor(private readonly deps: AnalyticsGateDeps) {
    this.enabled = deps.enabled;
  }

  isEnabled(): boolean {
    return this.enabled;
  }

  /** Switches the gate and the client's collection (the stored switch as it stands). */
  setEnabled(value: boolean): void {
    this.enabled = value;
    this.deps.client?.setCollectionEnabled(value);
  }

  /** Stores the switch, then switches the gate and the client. */
  setAnalyticsEnabled(value: boolean): void {
    this.setEnabled(writeAnalyticsEnabled(value));
  }

  /** Follows the switch another window stores; answers the listener's removal. */
  followStoredSwitch(show: (enabled: boolean) => void): () => void {
    show(this.enabled);
    return onStorageChange((e) => {
      if (e.key !== StorageKeys.ANALYTICS_ENABLED) return;
      const value = analyticsEnabledFromStorageValue(e.newValue);
      this.setEnabled(value);
      show(value);
    });
  }

  async logUsageEvent(name: string, params: Record<string, unknown> = {}): Promise<void> {
    if (!this.enabled) {
      this.deps.debug('logEvent dropped by gate (disabled): ' + name);
      return;
    }
    const session = this.deps.session();
    const ownerRef = session?.traceId?.trim();
    const full = {
      ...params,
      platform: 'Windows',
      auth_type: await authTypeOf(session?.email),
      client_version: this.deps.clientVersion() || '1.0.0',
      ...(ownerRef ? { owner_ref: ownerRef } : {}),
    };
    this.deps.log('[analytics-report] event=' + name + ' params=' + JSON.stringify(full));
    this.deps.client?.logEvent(name, full);
  }
}
