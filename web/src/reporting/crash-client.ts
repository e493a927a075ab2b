// The page's crash-report client: the Sentry browser client with the
// release, environment and tags of this window, every event and breadcrumb
// scrubbed before it leaves, and its envelopes sent through the shell's
// HTTP service (main-page) or handed to main-page (the other windows, which
// may make no HTTP request).
//
// Guaranteed: nothing leaves while the switch is off; in "production" only
// with a known release and window role; console output makes no
// breadcrumbs; without an endpoint the client is not started.
// Thread rule: a page has one thread.
import * as Sentry from '@sentry/react';
import type { BuildInfo } from '../config';
import { scrubBreadcrumb, scrubEvent, type BreadcrumbLike } from './scrub';

export type CrashWindowRole = 'main' | 'setting' | 'meetingRecorder' | 'unknown';

export const crashReleaseOf = (build: Pick<BuildInfo, 'appVersion' | 'buildId'>): string =>
  'tavrodesktop@' + (build.appVersion || '0.1.0') + '+' + (build.buildId || 'dev');

export const crashEnvironmentOf = (environment: string): string =>
  ['development', 'staging', 'production'].includes(environment) ? environment : 'production';

/** Sends one envelope to the endpoint; answers the HTTP status. */
export type EnvelopeSender = (url: string, body: string | Uint8Array) => Promise<number>;

export interface CrashClientSetup {
  dsn: string;
  build: BuildInfo;
  role: CrashWindowRole;
  enabled: () => boolean;
  send: EnvelopeSender;
}

/** Whether an event may leave this window now. */
export function mayLeave(setup: Pick<CrashClientSetup, 'build' | 'role' | 'enabled'>): boolean {
  if (!setup.enabled()) return false;
  if (crashEnvironmentOf(setup.build.environment) !== 'production') return true;
  return setup.build.appVersion !== '' && setup.role !== 'unknown';
}

export function crashClientOptions(setup: CrashClientSetup): Sentry.BrowserOptions {
  const appVersion = setup.build.appVersion || '0.1.0';
  return {
    dsn: setup.dsn,
    release: crashReleaseOf(setup.build),
    environment: crashEnvironmentOf(setup.build.environment),
    sampleRate: 1,
    tracesSampleRate: 0,
    // No personal data by default: no user fields, cookies, headers, bodies or query parameters.
    dataCollection: { userInfo: false, cookies: false, httpHeaders: false, httpBodies: [], urlQueryParams: false },
    // Console output makes no breadcrumbs: it may hold anything the page
    // printed. No session envelopes either: only events leave.
    integrations: (defaults) => defaults.filter((i) => i.name !== 'Console' && i.name !== 'BrowserSession'),
    transport: (options) =>
      Sentry.createTransport(options, async (request) =>
        // The switch holds for whatever the client still queued.
        mayLeave(setup) ? { statusCode: await setup.send(options.url, request.body) } : { statusCode: 200 },
      ),
    beforeSend: (event) => (mayLeave(setup) ? scrubEvent(event) : null),
    beforeBreadcrumb: (crumb) => (crumb.category === 'console' ? null : scrubBreadcrumb(crumb as BreadcrumbLike) as typeof crumb | null),
    initialScope: {
      tags: { platform: 'webview', windowRole: setup.role, appVersion, crashReportingEnabled: String(setup.enabled()) },
      contexts: { app: { appVersion, platform: 'webview', windowRole: setup.role } },
    },
  };
}

let started = false;

/** Starts the client once per page; false when there is no endpoint. */
export function startPageCrashClient(setup: CrashClientSetup, warn: (line: string) => void): boolean {
  if (started) return true;
  if (!setup.dsn) {
    warn('[sentry] page client skipped: no crash-report endpoint configured');
    return false;
  }
  Sentry.init(crashClientOptions(setup));
  started = true;
  return true;
}

export const tagCrashReportingEnabled = (enabled: boolean): void => Sentry.setTag('crashReportingEnabled', String(enabled));
