// The page's side of the updater component ("plugin:updater|…"): a found
// update as an object with download, install, downloadAndInstall and close.
// "check_app_update" and the component's own "check" both answer with the
// metadata this object is built from.
import { Channel, invokeCommand } from './client';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
}

export interface DownloadOptions {
  /** Request headers of this download; they replace the update's own. */
  headers?: HeadersInit;
  /** Milliseconds. */
  timeout?: number;
}

export interface CheckOptions {
  headers?: HeadersInit;
  timeout?: number;
  proxy?: string;
  target?: string;
  allowDowngrades?: boolean;
}

// The native side takes headers as [name, value] pairs, in order.
function headerPairs(headers: HeadersInit | undefined): [string, string][] | undefined {
  if (headers === undefined) return undefined;
  if (Array.isArray(headers)) return headers.map(([name, value]) => [name, value]);
  if (typeof Headers !== 'undefined' && headers instanceof Headers) return Array.from(headers.entries());
  return Object.entries(headers as Record<string, string>);
}

function optionArgs(options: DownloadOptions | CheckOptions): Record<string, unknown> {
  const args: Record<string, unknown> = { ...options };
  const pairs = headerPairs(options.headers);
  if (pairs === undefined) delete args.headers;
  else args.headers = pairs;
  return args;
}

export class Update {
  readonly rid: number;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  readonly rawJson: Record<string, unknown>;
  private downloadedBytes: number | null = null;

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid;
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date;
    this.body = metadata.body;
    this.rawJson = metadata.rawJson;
  }

  /** Fetches and verifies the package; the bytes wait on the native side
   *  for install(). Rejects with the updater's error text. */
  async download(onEvent?: (event: DownloadEvent) => void, options: DownloadOptions = {}): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    try {
      const rid = await invokeCommand<number>('plugin:updater|download', { onEvent: channel, rid: this.rid, ...optionArgs(options) });
      this.downloadedBytes = rid;
    } finally {
      channel.close();
    }
  }

  /** Installs the downloaded package; the program ends when it succeeds. */
  async install(): Promise<void> {
    if (this.downloadedBytes === null) throw new Error('Update.install called before Update.download');
    await invokeCommand('plugin:updater|install', { updateRid: this.rid, bytesRid: this.downloadedBytes });
    this.downloadedBytes = null;
  }

  /** Downloads, verifies and installs in one call. */
  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void, options: DownloadOptions = {}): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    try {
      await invokeCommand('plugin:updater|download_and_install', { onEvent: channel, rid: this.rid, ...optionArgs(options) });
    } finally {
      channel.close();
    }
  }

  /** Releases the downloaded bytes, then the update, on the native side. */
  async close(): Promise<void> {
    if (this.downloadedBytes !== null) {
      await invokeCommand('plugin:resources|close', { rid: this.downloadedBytes });
      this.downloadedBytes = null;
    }
    await invokeCommand('plugin:resources|close', { rid: this.rid });
  }
}

/** The updater component's own check: an Update, or null when there is none. */
export async function check(options: CheckOptions = {}): Promise<Update | null> {
  const metadata = await invokeCommand<UpdateMetadata | null>('plugin:updater|check', optionArgs(options));
  return metadata ? new Update(metadata) : null;
}
