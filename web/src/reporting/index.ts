// Reporting: the page's crash-report client with its scrubbing and its
// switch, the usage-analytics gate and the usage events it reports.
export { AnalyticsGate, analyticsConfigured, authTypeOf, failReasonOf, type AnalyticsClient } from './analytics';
export { crashEnvironmentOf, crashReleaseOf, mayLeave, tagCrashReportingEnabled, type CrashWindowRole } from './crash-client';
export { reportingFeature, SEND_ENVELOPE } from './reporting-feature';
export { downloadFinished, downloadIdOf, sizeLabelMegabytes, usageVersionOf, type UsageMode } from './usage-values';
export { UsageReports, type UsageGate, type UsageSources } from './usage-reports';
export { applyCrashReportingEnabled, changeCrashReportingEnabled, followCrashReportingSwitch, type CrashSwitchDeps } from './crash-switch';
export { scrubBreadcrumb, scrubEvent, scrubText, scrubValue } from './scrub';
