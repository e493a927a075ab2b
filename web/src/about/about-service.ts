// What the about page does beyond showing texts: the application's and the
// system's versions, the service links (contact, download, support mail)
// and the account service's address override.
//
// Guaranteed: an address is stored only in the form every base URL is used
// in (https, or http to this machine); before the address in use changes,
// the signed-in session is removed here, with no request to either host,
// so no token issued by one host is offered to another.
import { currentServerBaseUrl, type ServiceConfig, type ServiceLinks } from '../config';
import { appVersion, isNativeShell, openUrl, osType, osVersion } from '../native';
import { normalizeServerBaseUrl, readDeveloperServerBaseUrl, writeDeveloperServerBaseUrl } from '../settings';

export class InvalidServerAddressError extends Error {
  constructor() {
    super('Invalid server address');
    this.name = 'InvalidServerAddressError';
  }
}

export interface AboutServiceDeps {
  config: Pick<ServiceConfig, 'accountBaseUrl' | 'links'>;
  // Removes the signed-in session without asking the service.
  discardSession: () => Promise<unknown>;
  userAgent?: string;
}

const OS_NAMES: Readonly<Record<string, string>> = { windows: 'Windows', macos: 'macOS', linux: 'Linux', ios: 'iOS', android: 'Android' };

function osOfUserAgent(userAgent: string): string {
  const ua = userAgent.toLowerCase();
  if (ua.includes('windows')) return 'windows';
  if (['iphone', 'ipad', 'ipod'].some((w) => ua.includes(w))) return 'ios';
  if (['macintosh', 'mac os x'].some((w) => ua.includes(w))) return 'macos';
  if (ua.includes('android')) return 'android';
  return 'linux';
}

/** "mailto:" the address with the subject and the lines as body. */
export function feedbackMailUrl(address: string, subject: string, lines: ReadonlyArray<readonly [string, string]>): string {
  const body = lines.map(([label, value]) => `${label}: ${value}`).join('\r\n');
  return `mailto:${encodeURIComponent(address).replace(/%40/g, '@')}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}

export class AboutService {
  constructor(private readonly deps: AboutServiceDeps) {}

  get links(): ServiceLinks {
    return this.deps.config.links;
  }

  /** The application's version, empty when unknown. */
  async appVersion(): Promise<string> {
    if (!isNativeShell()) return '';
    return appVersion().catch(() => '');
  }

  /** The system's display name and its version ("Linux 6.1.0"). */
  async systemVersion(): Promise<string> {
    const ua = this.deps.userAgent ?? (typeof navigator === 'undefined' ? '' : navigator.userAgent);
    if (!isNativeShell()) return OS_NAMES[osOfUserAgent(ua)]!;
    const type = await osType().catch(() => osOfUserAgent(ua));
    const version = await osVersion().catch(() => '');
    const name = OS_NAMES[type] ?? OS_NAMES[osOfUserAgent(ua)]!;
    return version ? `${name} ${version}` : name;
  }

  async open(url: string): Promise<void> {
    if (url.trim() === '') throw new Error('');
    await openUrl(url.trim());
  }

  async copyDownloadLink(write: (text: string) => Promise<void> = (t) => navigator.clipboard.writeText(t)): Promise<void> {
    if (this.links.downloadUrl === '') throw new Error('no download link');
    await write(this.links.downloadUrl);
  }

  openFeedbackMail(subject: string, lines: ReadonlyArray<readonly [string, string]>): Promise<void> {
    if (this.links.supportEmail === '') return Promise.reject(new Error(''));
    return openUrl(feedbackMailUrl(this.links.supportEmail, subject, lines)).then(() => undefined);
  }

  /** The override as stored, or the address in use when there is none. */
  serverAddress(): string {
    return readDeveloperServerBaseUrl() ?? currentServerBaseUrl(this.deps.config) ?? '';
  }

  /** Stores the address; InvalidServerAddressError for one that is not admitted. */
  async saveServerAddress(text: string): Promise<void> {
    const address = normalizeServerBaseUrl(text);
    if (address === undefined) throw new InvalidServerAddressError();
    await this.beforeAddressChange(address);
    writeDeveloperServerBaseUrl(address);
  }

  /** Back to the configured address. */
  async restoreServerAddress(): Promise<void> {
    await this.beforeAddressChange(normalizeServerBaseUrl(this.deps.config.accountBaseUrl));
    writeDeveloperServerBaseUrl(undefined);
  }

  private async beforeAddressChange(next: string | undefined): Promise<void> {
    if (next !== currentServerBaseUrl(this.deps.config)) await this.deps.discardSession();
  }
}
