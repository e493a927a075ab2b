import type { Page } from '@playwright/test';
import { closeSync, copyFileSync, existsSync, fstatSync, mkdirSync, openSync, readFileSync, readSync, renameSync, rmSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { isAbsolute, join } from 'node:path';
import type { SqlPort } from '../src/db/sql-port';

export interface FakeNativeOptions {
  // The window's label as the shell would give it.
  label?: string;
  // Commands that reject, with their error text.
  fail?: Record<string, string>;
  // Replies that differ from the defaults below.
  replies?: Record<string, unknown>;
  // The mark of a run for automation (window.__tavroAutomation).
  automation?: boolean;
  // Window events reach the other pages of the context that have a hub too,
  // as they reach the program's other windows.
  hub?: boolean;
  // Rows that "plugin:sql|select" answers for a query holding the key (the
  // first key found wins); other selects answer no rows.
  selectRows?: Record<string, unknown[]>;
  // "plugin:sql|execute" and "|select" go to the test's own SQLite file
  // (installSqliteBinding), so the page runs on a real database.
  sqlite?: boolean;
  // A SQL port of the test process's (a real SQLite file) that
  // "plugin:sql|…" runs on, as the shell's SQL service runs on "tavro.db"
  // (selectRows then has no say).
  database?: SqlPort;
  // The configuration folder's "service-settings.json".
  serviceSettings?: Record<string, unknown>;
  // "plugin:http|…" served by the test process's own fetch (loopback
  // servers of the test), as the shell's HTTP service would.
  http?: boolean;
  // Commands whose calls stay pending until the test settles them with
  // window.__fakeSettle(command, { value } | { error }) (oldest call first).
  held?: string[];
  // "plugin:fs|…" on the test process's disk, as the shell's file service
  // works: "AppData" paths under `dataDir` (which the data folder's
  // resolution names too), absolute paths as they are.
  disk?: { dataDir: string };
}

// The shell's file service over a real folder: one handle per open file.
function diskService(dataDir: string) {
  const handles = new Map<number, { fd: number; at: number }>();
  let next = 1;
  const where = (path: string, baseDir?: string) => {
    if (baseDir === 'AppData') return join(dataDir, path);
    if (!isAbsolute(path)) throw `path not allowed: ${path}`;
    return path;
  };
  const handle = (rid: number) => {
    const h = handles.get(rid);
    if (!h) throw `The resource id ${rid} is invalid.`;
    return h;
  };
  const run: Record<string, (a: any) => unknown> = {
    exists: (a) => existsSync(where(a.path, a.options?.baseDir)),
    mkdir: (a) => void mkdirSync(where(a.path, a.options?.baseDir), { recursive: a.options?.recursive === true }),
    remove: (a) => void rmSync(where(a.path, a.options?.baseDir), { recursive: a.options?.recursive === true }),
    stat: (a) => {
      const s = statSync(where(a.path, a.options?.baseDir));
      return { isFile: s.isFile(), isDirectory: s.isDirectory(), isSymlink: false, size: s.size, mtime: Math.round(s.mtimeMs) };
    },
    read_file: (a) => readFileSync(where(a.path, a.options?.baseDir)).toString('base64'),
    write_file: (a) => void writeFileSync(where(a.path, a.options?.baseDir), Buffer.from(a.data, 'base64')),
    copy_file: (a) => void copyFileSync(where(a.fromPath, a.options?.fromPathBaseDir), where(a.toPath, a.options?.toPathBaseDir)),
    rename: (a) => void renameSync(where(a.oldPath, a.options?.oldPathBaseDir), where(a.newPath, a.options?.newPathBaseDir)),
    open: (a) => {
      const o = a.options ?? {};
      const flags = o.write || o.append || o.create || o.truncate ? (o.truncate ? 'w+' : o.append ? 'a+' : existsSync(where(a.path, o.baseDir)) ? 'r+' : 'w+') : 'r';
      const rid = next++;
      handles.set(rid, { fd: openSync(where(a.path, o.baseDir), flags), at: 0 });
      return rid;
    },
    read: (a) => {
      const h = handle(a.rid);
      const buffer = Buffer.alloc(a.len);
      const n = readSync(h.fd, buffer, 0, a.len, h.at);
      h.at += n;
      return buffer.subarray(0, n).toString('base64');
    },
    write: (a) => {
      const h = handle(a.rid);
      const bytes = Buffer.from(a.data, 'base64');
      const n = writeSync(h.fd, bytes, 0, bytes.length, h.at);
      h.at += n;
      return n;
    },
    seek: (a) => {
      const h = handle(a.rid);
      h.at = a.whence === 0 ? a.offset : a.whence === 1 ? h.at + a.offset : fstatSync(h.fd).size + a.offset;
      return h.at;
    },
    close: (a) => {
      closeSync(handle(a.rid).fd);
      handles.delete(a.rid);
      return null;
    },
  };
  return (command: string, args: unknown) => {
    try {
      if (!(command in run)) throw `Command plugin:fs|${command} not found`;
      return Promise.resolve(run[command]!(args) ?? null);
    } catch (e) {
      return Promise.reject(String(e instanceof Error ? e.message : e));
    }
  };
}

// Installs a fake native side before the page's scripts run: the shell's
// services answer as an empty program would (an empty database, a data
// folder without files, a Linux system in English). Calls are kept in
// window.__fakeCalls; window.__fakeEmit(event, payload) sends an event.
export async function installFakeNative(page: Page, options: FakeNativeOptions = {}) {
  const database = options.database;
  if (options.disk) await page.exposeFunction('__fakeDisk', diskService(options.disk.dataDir));
  if (database)
    await page.exposeFunction('__fakeSqlPort', (kind: 'execute' | 'select', query: string, values: never[]) =>
      kind === 'execute' ? database.execute(query, values) : database.select(query, values),
    );
  if (options.http)
    await page.exposeFunction('__fakeHttpFetch', async (config: { method: string; url: string; headers: Array<[string, string]>; data: string | null }) => {
      const response = await fetch(config.url, {
        method: config.method,
        headers: config.headers,
        body: config.data ? Buffer.from(config.data, 'base64') : undefined,
      });
      const body = Buffer.from(await response.arrayBuffer()).toString('base64');
      return { status: response.status, statusText: response.statusText, url: response.url, headers: [...response.headers], body };
    });
  await page.addInitScript((options) => {
    const label = options.label ?? 'main-page';
    // Kept across a reload of the page, as the keyring keeps it across a restart.
    const secret = {
      get value(): string | null {
        return sessionStorage.getItem('tavro-fake-secret');
      },
      set value(v: string | null) {
        if (v === null) sessionStorage.removeItem('tavro-fake-secret');
        else sessionStorage.setItem('tavro-fake-secret', v);
      },
    };
    const pending = new Map<string, Array<{ ok: (v: unknown) => void; fail: (e: unknown) => void }>>();
    (window as any).__fakeSettle = (command: string, outcome: { value?: unknown; error?: unknown }) => {
      const next = pending.get(command)?.shift();
      if (!next) return false;
      if ('error' in outcome) next.fail(outcome.error);
      else next.ok(outcome.value ?? null);
      return true;
    };
    (window as any).__fakeHeldCount = (command: string) => pending.get(command)?.length ?? 0;
    const listeners = new Map<string, Set<(p: unknown) => void>>();
    const calls: Array<{ command: string; args: any }> = [];
    const emit = (event: string, payload: unknown) =>
      listeners.get(event)?.forEach((fn) => fn(JSON.parse(JSON.stringify(payload ?? null))));
    const hub = options.hub ? new BroadcastChannel('tavro-fake-windows') : undefined;
    hub?.addEventListener('message', (m) => {
      const { target, event, payload } = m.data as { target: string; event: string; payload: unknown };
      if (target === '*' || target === label) emit(event, payload);
    });
    const sizes = new Map<string, number>();
    const handles = new Map<number, { path: string; at: number }>();
    let nextHandle = 1;
    (window as any).__fakeFileSizes = sizes;
    const defaults: Record<string, (args: any) => unknown> = {
      set_sentry_enabled: () => null,
      hide_main_window: () => null,
      open_window: () => null,
      'plugin:log|log': () => null,
      'plugin:event|listen': () => null,
      'plugin:event|unlisten': () => null,
      'plugin:event|emit': (a) => {
        hub?.postMessage({ target: '*', event: a.event, payload: a.payload ?? null });
        setTimeout(() => emit(a.event, a.payload));
      },
      'plugin:event|emit_to': (a) => {
        if (a.target !== label) {
          if (!hub) throw 'window not found: ' + a.target;
          hub.postMessage({ target: a.target, event: a.event, payload: a.payload ?? null });
          return null;
        }
        setTimeout(() => emit(a.event, a.payload));
      },
      'plugin:os|locale': () => 'en-US',
      'plugin:os|platform': () => 'linux',
      'plugin:window|set_title': () => null,
      'plugin:window|is_maximized': () => false,
      'plugin:window|start_dragging': () => null,
      'plugin:window|toggle_maximize': () => null,
      'plugin:window|minimize': () => null,
      'plugin:window|close': () => null,
      'plugin:sql|load': (a) => a.db,
      'plugin:sql|execute': (a) =>
        options.realDatabase ? (window as any).__fakeSqlPort('execute', a.query, a.values ?? []) : { rowsAffected: 0, lastInsertId: 0 },
      'plugin:sql|select': (a) => {
        if (options.realDatabase) return (window as any).__fakeSqlPort('select', a.query, a.values ?? []);
        const key = Object.keys(options.selectRows ?? {}).find((k) => String(a.query).includes(k));
        return key ? options.selectRows![key] : [];
      },
      'plugin:path|resolve_directory': () => options.disk?.dataDir ?? '/data',
      'plugin:fs|exists': (a) => a.path === 'service-settings.json' && options.serviceSettings !== undefined,
      'plugin:fs|read_file': (a) => {
        if (a.path !== 'service-settings.json' || !options.serviceSettings) throw 'No such file or directory: ' + a.path;
        return btoa(JSON.stringify(options.serviceSettings));
      },
      'plugin:fs|mkdir': () => null,
      'plugin:app|version': () => '1.0.58',
      'plugin:os|os_type': () => 'linux',
      'plugin:os|version': () => '12',
      'plugin:notification|is_permission_granted': () => true,
      'plugin:notification|request_permission': () => 'granted',
      'plugin:opener|open_url': () => null,
      // The session's protected item, kept by main-page's fake alone.
      'plugin:secret|get': () => secret.value,
      'plugin:secret|set': (a) => void (secret.value = a.secret),
      'plugin:secret|delete': () => void (secret.value = null),
      get_device_uuid: () => '30-0123456789abcdef0123456789abcdef',
      get_device_name: () => 'fake-desktop',
      get_meeting_monitor_status: () => ({ platform: 'linux', status: 'stopped', updatedAt: 1 }),
      start_meeting_monitor: () => ({ platform: 'linux', status: 'started', updatedAt: 1 }),
      stop_meeting_monitor: () => ({ platform: 'linux', status: 'stopped', updatedAt: 1 }),
      audit_meeting_monitor_permissions: () => ({ items: [], platform: 'linux', updatedAt: 1 }),
      list_installed_meeting_monitor_applications: () => ({ applicationIds: ['zoom', 'teams', 'chrome'], platform: 'linux', updatedAt: 1 }),
      register_recording_shortcut: (a) => ({ accelerator: a.input.accelerator, label: a.input.label, registered: true }),
      clear_recording_shortcut: () => ({ accelerator: null, label: null, registered: false }),
      get_transcription_model_file_state: () => ({ downloaded: false }),
      get_transcription_runtime_resources: () => ({}),
      cancel_transcription_model_download: () => null,
      'plugin:window|current_monitor': () => ({
        name: 'screen',
        position: { x: 0, y: 0 },
        size: { width: 1920, height: 1080 },
        workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
        scaleFactor: 1,
      }),
      'plugin:window|set_size': () => null,
      'plugin:window|set_position': () => null,
      close_window: () => null,
      // The recorders of a machine with a microphone; their files land nowhere.
      check_microphone_hardware: () => true,
      check_microphone_permission: () => true,
      start_recording: () => null,
      pause_recording: () => null,
      resume_recording: () => null,
      cancel_recording: () => null,
      stop_recording: (a) => a.path,
      start_system_audio_recording: () => null,
      pause_system_audio_recording: () => null,
      resume_system_audio_recording: () => null,
      cancel_system_audio_recording: () => null,
      stop_system_audio_recording: (a) => a.path,
      open_meeting_monitor_permission_settings: () => null,
      start_desktop_receive_mobile_file_service: () => ({ serviceStatus: 'started', connectedDeviceCount: 0, receiving: false, updatedAt: 1 }),
      stop_desktop_receive_mobile_file_service: () => ({ serviceStatus: 'stopped', connectedDeviceCount: 0, receiving: false, updatedAt: 1 }),
      get_desktop_receive_mobile_file_service_status: () => ({ serviceStatus: 'started', connectedDeviceCount: 0, receiving: false, updatedAt: 1 }),
      // Open files: sizes and positions are kept, the bytes are not.
      'plugin:fs|open': (a) => {
        const rid = nextHandle++;
        if (a.options?.truncate) sizes.set(a.path, 0);
        handles.set(rid, { path: a.path, at: 0 });
        return rid;
      },
      'plugin:fs|write': (a) => {
        const h = handles.get(a.rid);
        if (!h) throw `The resource id ${a.rid} is invalid.`;
        const n = atob(a.data).length;
        h.at += n;
        sizes.set(h.path, Math.max(sizes.get(h.path) ?? 0, h.at));
        return n;
      },
      'plugin:fs|seek': (a) => {
        const h = handles.get(a.rid)!;
        h.at = a.whence === 0 ? a.offset : a.whence === 1 ? h.at + a.offset : (sizes.get(h.path) ?? 0) + a.offset;
        return h.at;
      },
      'plugin:fs|rename': (a) => {
        sizes.set(a.newPath, sizes.get(a.oldPath) ?? 0);
        sizes.delete(a.oldPath);
        return null;
      },
      'plugin:fs|remove': (a) => (sizes.delete(a.path), null),
      'plugin:fs|stat': (a) => ({ isFile: true, isDirectory: false, isSymlink: false, size: sizes.get(a.path) ?? 48, mtime: 1 }),
      'plugin:resources|close': (a) => (handles.delete(a.rid), null),
    };
    // One HTTP request per rid, answered by the test process.
    const requests = new Map<number, { config: any; reply?: any }>();
    let nextRid = 1;
    if (options.http) {
      defaults['plugin:http|fetch'] = (a) => {
        requests.set(nextRid, { config: a.clientConfig });
        return nextRid++;
      };
      defaults['plugin:http|fetch_send'] = async (a) => {
        const r = requests.get(a.rid)!;
        r.reply = await (window as any).__fakeHttpFetch(r.config);
        return { status: r.reply.status, statusText: r.reply.statusText, headers: r.reply.headers, url: r.reply.url, rid: a.rid };
      };
      defaults['plugin:http|fetch_read_body'] = (a) => {
        const r = requests.get(a.rid)!;
        requests.delete(a.rid);
        return { data: r.reply.body, done: true };
      };
      defaults['plugin:http|fetch_cancel'] = (a) => void requests.delete(a.rid);
    }
    (window as any).__fakeCalls = calls;
    (window as any).__fakeSecret = secret;
    (window as any).__fakeEmit = emit;
    (window as any).__KARVO_INTERNALS__ = {
      label,
      automation: options.automation === true,
      invoke: async (command: string, args: any) => {
        calls.push({ command, args });
        if (options.fail && command in options.fail) throw options.fail[command];
        if (options.held?.includes(command))
          return new Promise((ok, fail) => {
            if (!pending.has(command)) pending.set(command, []);
            pending.get(command)!.push({ ok, fail });
          });
        if (options.replies && command in options.replies) return options.replies[command];
        if (options.sqlite && (command === 'plugin:sql|execute' || command === 'plugin:sql|select'))
          return (window as any).__fakeSql(command, args);
        // The configuration folder stays the fake's own (serviceSettings).
        if (options.disk && (command.startsWith('plugin:fs|') || command === 'plugin:resources|close') && args?.options?.baseDir !== 'AppConfig')
          return (window as any).__fakeDisk(command.slice(command.indexOf('|') + 1), args);
        if (command in defaults) return defaults[command]!(args);
        throw `Command ${command} not found`;
      },
      listen: (event: string, fn: (p: unknown) => void) => {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event)!.add(fn);
        return () => listeners.get(event)!.delete(fn);
      },
    };
  }, { ...options, database: undefined, realDatabase: database !== undefined });
}

export const fakeCalls = (page: Page): Promise<Array<{ command: string; args: any }>> =>
  page.evaluate(() => (window as any).__fakeCalls);

export const fakeLogLines = async (page: Page): Promise<string[]> =>
  (await fakeCalls(page)).filter((c) => c.command === 'plugin:log|log').map((c) => c.args.message);

// The fake's SQL service over a SQLite file of the test: the page's own
// migrations build the schema; the test seeds rows with `db`.
export async function installSqliteBinding(page: Page, port: { execute(q: string, v: unknown[]): Promise<unknown>; select(q: string, v: unknown[]): Promise<unknown[]> }) {
  await page.exposeFunction('__fakeSql', async (command: string, args: { query: string; values?: unknown[] }) => {
    try {
      return command === 'plugin:sql|select' ? await port.select(args.query, args.values ?? []) : await port.execute(args.query, args.values ?? []);
    } catch (e) {
      return Promise.reject(String(e instanceof Error ? e.message : e));
    }
  });
}
