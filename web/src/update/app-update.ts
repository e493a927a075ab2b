// Keeping the program up to date in main-page: a check of the account
// service's release manifest through the native updater at start-up and on
// focus (at most once a day unless forced), the package downloaded at once
// with its progress, and the install the user asks for. The state behind
// the home page's banner.
//
// Guaranteed: at most one check runs at a time; a failed check or download
// stays in the state ("failed") and is logged, never thrown; an install
// failure leaves the update ready for another attempt.
// Thread rule: a page has one thread.
export const MANIFEST_PATH = 'app_versions/karvo/update/{{target}}/{{arch}}/{{current_version}}';
export const CHECK_TIMEOUT_MS = 30_000;
export const DOWNLOAD_TIMEOUT_MS = 600_000;
export const CHECK_INTERVAL_MS = 86_400_000;
export const NO_PENDING_UPDATE = 'No pending app update';

export type AppUpdateStatus = 'idle' | 'checking' | 'downloading' | 'readyToInstall' | 'installing' | 'failed';

export interface AppUpdateState {
  status: AppUpdateStatus;
  dismissed: boolean;
  version?: string;
  currentVersion?: string;
  body?: string;
  progress?: number;
  error?: string;
}

export type DownloadProgress =
  | { event: 'Started'; data: { contentLength: number | null | undefined } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** A checked update as the native updater hands it. */
export interface PendingUpdate {
  version: string;
  currentVersion: string;
  body?: string | null;
  download(onEvent: (e: DownloadProgress) => void, options: { timeout: number }): Promise<void>;
  install(): Promise<void>;
}

export interface AppUpdatePorts {
  // "check_app_update" with the filled-in endpoint: an update or nothing.
  check(input: { endpoint: string; headers: Record<string, string>; timeoutMs: number }): Promise<PendingUpdate | null>;
  baseUrl(): string;
  acceptLanguage(): string;
  userAgent: string;
  now(): number;
  log: { info(line: string): void; warn(line: string): void; error(line: string): void };
}

export type AppUpdateListener = (state: AppUpdateState) => void;

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export class AppUpdateFlow {
  private state: AppUpdateState = { status: 'idle', dismissed: false };
  private readonly listeners = new Set<AppUpdateListener>();
  private pending: PendingUpdate | undefined;
  private running: Promise<void> | undefined;
  private lastCheckAt: number | undefined;

  constructor(private readonly ports: AppUpdatePorts) {}

  getAppUpdateState(): AppUpdateState {
    return { ...this.state };
  }

  addAppUpdateListener(listener: AppUpdateListener): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  private merge(patch: Partial<AppUpdateState>): void {
    const next: AppUpdateState = { ...this.state, ...patch };
    for (const [key, value] of Object.entries(patch)) if (value === undefined) delete (next as unknown as Record<string, unknown>)[key];
    this.state = next;
    for (const listener of [...this.listeners]) listener(this.getAppUpdateState());
  }

  dismissAppUpdate(): void {
    if (this.state.status === 'readyToInstall') this.merge({ dismissed: true });
  }

  /** Starts a check unless one runs, an update is on its way or waiting,
   *  or (not forced) the last one started less than a day ago. */
  requestCheck(reason: string, forced: boolean): Promise<void> | undefined {
    const { status, dismissed } = this.state;
    if (this.running || status === 'checking' || status === 'downloading' || status === 'installing') return undefined;
    if (status === 'readyToInstall' && !dismissed) return undefined;
    const now = this.ports.now();
    if (!forced && this.lastCheckAt !== undefined && now - this.lastCheckAt < CHECK_INTERVAL_MS) return undefined;
    this.lastCheckAt = now;
    this.running = this.check(reason).finally(() => {
      this.running = undefined;
    });
    return this.running;
  }

  private async check(reason: string): Promise<void> {
    const { log } = this.ports;
    log.info('[app-update] check started reason=' + reason);
    this.merge({ dismissed: false, error: undefined, status: 'checking' });
    try {
      const update = await this.ports.check({
        endpoint: this.ports.baseUrl() + '/' + MANIFEST_PATH,
        headers: { 'Accept-Language': this.ports.acceptLanguage(), 'User-Agent': this.ports.userAgent },
        timeoutMs: CHECK_TIMEOUT_MS,
      });
      if (!update) {
        this.pending = undefined;
        this.merge({ body: undefined, currentVersion: undefined, error: undefined, progress: undefined, version: undefined, status: 'idle' });
        return;
      }
      this.pending = update;
      this.merge({ body: update.body ?? undefined, currentVersion: update.currentVersion, version: update.version, progress: undefined, status: 'downloading' });
      log.info(`[app-update] downloading version=${update.version} current=${update.currentVersion}`);
      let size: number | undefined;
      let received = 0;
      await update.download(
        (e) => {
          if (e.event === 'Started') {
            size = e.data.contentLength ?? undefined;
            received = 0;
            this.merge({ progress: size ? 0 : undefined });
          } else if (e.event === 'Progress') {
            received += e.data.chunkLength;
            this.merge({ progress: size ? Math.min(received / size, 1) : undefined });
          } else {
            this.merge({ progress: 1 });
          }
        },
        { timeout: DOWNLOAD_TIMEOUT_MS },
      );
      this.merge({ dismissed: false, progress: 1, status: 'readyToInstall' });
      log.info('[app-update] ready to install version=' + update.version);
    } catch (e) {
      const message = messageOf(e);
      this.merge({ error: message, status: 'failed' });
      log.warn('[app-update] background update failed message=' + message);
    }
  }

  async installAppUpdate(): Promise<void> {
    const update = this.pending;
    if (!update) throw new Error(NO_PENDING_UPDATE);
    this.merge({ error: undefined, status: 'installing' });
    try {
      await update.install();
    } catch (e) {
      const message = messageOf(e);
      this.merge({ error: message, status: 'readyToInstall' });
      this.ports.log.error('[app-update] install failed message=' + message);
      throw e;
    }
  }

  /** The triggers: a forced check now, then one on every focus and every
   *  time the page becomes visible. Attached once; answers their removal. */
  startAppUpdateChecks(target: Pick<Window, 'addEventListener' | 'removeEventListener'>, doc: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>): () => void {
    void this.requestCheck('startup', true);
    const onFocus = () => void this.requestCheck('windowFocus', false);
    const onVisible = () => {
      if (doc.visibilityState === 'visible') void this.requestCheck('visibilityVisible', false);
    };
    target.addEventListener('focus', onFocus);
    doc.addEventListener('visibilitychange', onVisible);
    return () => {
      target.removeEventListener('focus', onFocus);
      doc.removeEventListener('visibilitychange', onVisible);
    };
  }
}
