// Reporting's part in every window: the crash-report switch applied at load
// and followed after (the store, the page client's tag, the native client),
// the page's crash-report client (its envelopes sent by main-page, the only
// window that may make HTTP requests), and in the main and settings windows
// the usage-analytics gate with its switch.
import { buildInfo } from '../config';
import {
  appVersion,
  errorText,
  isNativeShell,
  logDebug,
  logInfo,
  logWarn,
  MAIN_WINDOW_LABEL,
  nativeFetch,
  setSentryEnabled,
} from '../native';
import { setIsAnalyticsSwitch, setIsCrashLoggerSwitch } from '../preferences';
import { migrateAnalyticsConsent, readAnalyticsDebug, readAnalyticsEnabled, readCrashReportingEnabled } from '../settings';
import { MODEL_CATALOG } from '../transcription';
import type { FeatureDescriptor, StartupContext } from '../wiring';
import { AnalyticsGate, analyticsConfigured } from './analytics';
import { startPageCrashClient, tagCrashReportingEnabled, type CrashWindowRole, type EnvelopeSender } from './crash-client';
import { changeCrashReportingEnabled, followCrashReportingSwitch, type CrashSwitchDeps } from './crash-switch';
import { UsageReports, type UsageSources } from './usage-reports';

export const SEND_ENVELOPE = 'crash:send-envelope';

declare module '../wiring' {
  interface WindowPorts {
    // The main and settings windows: the usage-analytics gate, and the
    // usage events its callers report (main-page also reports its domains').
    analytics?: AnalyticsGate;
    usageReports?: UsageReports;
    // Every window: the settings page's crash-report toggle; false when the
    // value could not be applied (the previous one is back in force).
    crashReportSwitch?: { change(enabled: boolean): Promise<boolean> };
  }
}

// Analytics diagnostics: the debug log, and the console too while the
// stored debug flag is on.
function analyticsDiagnostic(line: string): void {
  logDebug('[analytics] ' + line);
  if (readAnalyticsDebug()) console.debug('[analytics] ' + line);
}

// What the usage events read of the library, through main-page's ports.
const usageSourcesOf = (ctx: StartupContext): UsageSources => ({
  fileDurationSeconds: async (fileId) => (await ctx.ports.fileCommandPort?.loadFileMeta(fileId))?.duration,
  transcriptionParams: async (fileId) => ctx.ports.transcriptionCommandPort?.getFileParams(fileId),
  catalogEntry: (modelId) => {
    const model = MODEL_CATALOG.find((m) => m.id === modelId);
    return model ? { englishName: model.name.en, sizeLabel: model.sizeLabel } : undefined;
  },
  fileCount: async () => (await ctx.ports.fileCommandPort?.hydrateForDevice())?.items.length ?? 0,
});

const crashSwitchOf = (ctx: StartupContext): CrashSwitchDeps => ({
  native: setSentryEnabled,
  tag: tagCrashReportingEnabled,
  show: (enabled) => ctx.store.dispatch(setIsCrashLoggerSwitch(enabled)),
  log: logWarn,
});

const roleOf = (ctx: StartupContext): CrashWindowRole =>
  ctx.role === 'main' || ctx.role === 'setting' || ctx.role === 'meetingRecorder' ? ctx.role : 'unknown';

const originOf = (url: string): string | undefined => {
  try {
    return new URL(url).origin;
  } catch {
    return undefined;
  }
};

/** How this window's crash client sends an envelope: main-page itself,
 *  every other window through main-page. */
export function envelopeSender(ctx: StartupContext): EnvelopeSender {
  if (ctx.isMain) return async (url, body) => (await nativeFetch(url, { method: 'POST', body })).status;
  return async (url, body) =>
    ctx.bridge.request<number>(MAIN_WINDOW_LABEL, SEND_ENVELOPE, { url, body: typeof body === 'string' ? body : new TextDecoder().decode(body) });
}

export const reportingFeature: FeatureDescriptor = {
  name: 'reporting',
  steps: {
    load(ctx) {
      const crashSwitch = crashSwitchOf(ctx);
      ctx.ports.crashReportSwitch = { change: (enabled) => changeCrashReportingEnabled(enabled, crashSwitch) };
      return followCrashReportingSwitch(crashSwitch);
    },
    ports(ctx) {
      const dsn = ctx.serviceConfig?.crashReportDsn ?? '';
      startPageCrashClient(
        { dsn, build: buildInfo(), role: roleOf(ctx), enabled: readCrashReportingEnabled, send: envelopeSender(ctx) },
        logWarn,
      );
      if (ctx.role === 'main' || ctx.role === 'setting') {
        const migrated = migrateAnalyticsConsent();
        let version = '';
        if (isNativeShell()) appVersion().then((v) => (version = v), () => undefined);
        const configured = ctx.serviceConfig ? analyticsConfigured(ctx.serviceConfig.analytics) : false;
        // This build ships no analytics client: the gate logs what it would report.
        if (!configured) analyticsDiagnostic('client skipped: analytics is not configured');
        const gate = new AnalyticsGate({
          enabled: migrated ?? readAnalyticsEnabled(),
          clientVersion: () => version,
          session: () => {
            const s = ctx.ports.authService?.getSessionView();
            return s ? { email: s.email, traceId: s.traceId } : undefined;
          },
          log: logInfo,
          debug: analyticsDiagnostic,
        });
        ctx.ports.analytics = gate;
        gate.followStoredSwitch((enabled) => ctx.store.dispatch(setIsAnalyticsSwitch(enabled)));
        ctx.ports.usageReports = new UsageReports(gate, usageSourcesOf(ctx), analyticsDiagnostic);
      }
    },
    services(ctx) {
      ctx.ports.usageReports?.start(ctx.buses);
    },
    async handlers(ctx) {
      const dsn = ctx.serviceConfig?.crashReportDsn ?? '';
      const endpoint = dsn ? originOf(dsn) : undefined;
      await ctx.bridge.registerHandler(SEND_ENVELOPE, async (payload) => {
        const { url, body } = (payload ?? {}) as { url?: unknown; body?: unknown };
        // Only the configured endpoint: another window never makes main-page fetch elsewhere.
        if (typeof url !== 'string' || typeof body !== 'string' || !endpoint || originOf(url) !== endpoint)
          throw new Error('crash envelope refused: not the crash-report endpoint');
        try {
          return (await nativeFetch(url, { method: 'POST', body })).status;
        } catch (e) {
          logWarn('[sentry] envelope send failed: ' + errorText(e));
          throw e;
        }
      });
    },
  },
};
