// The addresses and keys of the outside services: the account service, the
// Google OAuth client, the crash-report endpoint, the analytics client and
// the links the settings pages open. Built-in values come from the build's
// environment (web/.env holds ".invalid" placeholders); a
// "service-settings.json" in the configuration folder overrides them key by
// key, and the about page's developer address still wins over both for the
// account service's base URL.
//
// Guaranteed: every base URL in force is https, or plain http to this
// machine (settings/server-base-url.ts): an override of another form is
// dropped with a warning, never used; the built-in ones are held to the
// same rule where they are used (the account client, Google sign-in).
import { normalizeServerBaseUrl, readDeveloperServerBaseUrl } from '../settings';

export interface AnalyticsConfig {
  apiKey: string;
  projectId: string;
  appId: string;
  measurementId: string;
}

export interface ServiceLinks {
  contactUrl: string;
  downloadUrl: string;
  supportEmail: string;
  termsUrl: string;
  privacyUrl: string;
  // The maker's website as exports name it: the host shown, the https
  // address linked.
  websiteHost: string;
  websiteUrl: string;
}

export interface ServiceConfig {
  // The account service, ending in "/api".
  accountBaseUrl: string;
  // The cipher's fixed IV: 16 lower-case hex characters, the service's own.
  accountIv: string;
  googleClientId: string;
  googleClientSecret: string;
  // Google's authorization ("/o/oauth2/v2/auth") and token ("/token") hosts.
  googleAuthBaseUrl: string;
  googleTokenBaseUrl: string;
  // The crash-report endpoint with its public key (a DSN); empty: none.
  crashReportDsn: string;
  analytics: AnalyticsConfig;
  links: ServiceLinks;
}

// The build's identity, fixed at build time.
export interface BuildInfo {
  appVersion: string;
  buildId: string;
  environment: string;
}

const env = (value: string | undefined): string => (typeof value === 'string' ? value.trim() : '');

export function builtInServiceConfig(): ServiceConfig {
  const e = import.meta.env;
  return {
    accountBaseUrl: env(e.VITE_TAVRO_ACCOUNT_BASE_URL),
    accountIv: env(e.VITE_TAVRO_ACCOUNT_IV),
    googleClientId: env(e.VITE_TAVRO_GOOGLE_CLIENT_ID),
    googleClientSecret: env(e.VITE_TAVRO_GOOGLE_CLIENT_SECRET),
    googleAuthBaseUrl: env(e.VITE_TAVRO_GOOGLE_AUTH_BASE_URL),
    googleTokenBaseUrl: env(e.VITE_TAVRO_GOOGLE_TOKEN_BASE_URL),
    crashReportDsn: env(e.VITE_TAVRO_CRASH_REPORT_DSN),
    analytics: {
      apiKey: env(e.VITE_TAVRO_ANALYTICS_API_KEY),
      projectId: env(e.VITE_TAVRO_ANALYTICS_PROJECT_ID),
      appId: env(e.VITE_TAVRO_ANALYTICS_APP_ID),
      measurementId: env(e.VITE_TAVRO_ANALYTICS_MEASUREMENT_ID),
    },
    links: {
      contactUrl: env(e.VITE_TAVRO_CONTACT_URL),
      downloadUrl: env(e.VITE_TAVRO_DOWNLOAD_URL),
      supportEmail: env(e.VITE_TAVRO_SUPPORT_EMAIL),
      termsUrl: env(e.VITE_TAVRO_TERMS_URL),
      privacyUrl: env(e.VITE_TAVRO_PRIVACY_URL),
      websiteHost: env(e.VITE_TAVRO_WEBSITE_HOST),
      websiteUrl: env(e.VITE_TAVRO_WEBSITE_URL),
    },
  };
}

export function buildInfo(): BuildInfo {
  const e = import.meta.env;
  return {
    appVersion: env(e.VITE_TAVRO_APP_VERSION),
    buildId: env(e.VITE_TAVRO_BUILD_ID) || 'dev',
    environment: env(e.VITE_TAVRO_ENVIRONMENT),
  };
}

// The keys whose values are base URLs that tokens, codes or secrets go to.
const BASE_URL_KEYS = ['accountBaseUrl', 'googleAuthBaseUrl', 'googleTokenBaseUrl'] as const;
const TEXT_KEYS = ['accountIv', 'googleClientId', 'googleClientSecret', 'crashReportDsn'] as const;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function mergeTexts<T extends object>(base: T, override: unknown, where: string, warn: (line: string) => void): T {
  if (override === undefined) return base;
  if (!isRecord(override)) {
    warn(`[service-config] ignored ${where}: not an object`);
    return base;
  }
  const out = { ...base } as Record<string, unknown>;
  for (const [key, value] of Object.entries(override)) {
    if (!(key in base)) continue;
    if (typeof value === 'string') out[key] = value.trim();
    else warn(`[service-config] ignored ${where}${key}: not a text`);
  }
  return out as T;
}

/** The built-in values with the file's values put over them key by key.
 *  An unknown key is ignored; a base URL that does not normalise is
 *  dropped with a warning (the built-in one stays). */
export function mergeServiceConfig(base: ServiceConfig, file: unknown, warn: (line: string) => void): ServiceConfig {
  if (!isRecord(file)) return base;
  const out: ServiceConfig = { ...base, analytics: { ...base.analytics }, links: { ...base.links } };
  for (const key of BASE_URL_KEYS) {
    const value = file[key];
    if (value === undefined) continue;
    const normalized = normalizeServerBaseUrl(value);
    if (normalized === undefined) warn(`[service-config] ignored ${key}: not an https URL or a local http URL`);
    else out[key] = normalized;
  }
  for (const key of TEXT_KEYS) {
    const value = file[key];
    if (value === undefined) continue;
    if (typeof value === 'string') out[key] = value.trim();
    else warn(`[service-config] ignored ${key}: not a text`);
  }
  out.analytics = mergeTexts(out.analytics, file.analytics, 'analytics.', warn);
  out.links = mergeTexts(out.links, file.links, 'links.', warn);
  return out;
}

/** The account service's base URL in force, read anew on every call: the
 *  developer override when it normalises, else the configured one; nothing
 *  when neither is an admitted address. */
export function currentServerBaseUrl(config: Pick<ServiceConfig, 'accountBaseUrl'>): string | undefined {
  return readDeveloperServerBaseUrl() ?? normalizeServerBaseUrl(config.accountBaseUrl);
}
