// One main window's summary world for the tests, over a real SQLite file, a
// real data folder and the fake account service on 127.0.0.1: the file
// library, the transcription service (its results are seeded directly),
// the summary service with the real cloud adapter, the client automation
// with a notification shell that records what it was asked to show, and
// the guide's sample service over the committed assets. `restart()` makes
// the same world again over the same files, as the next program start.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Blob as NodeBlob, File as NodeFile } from 'node:buffer';
import { afterAll, afterEach, beforeAll, beforeEach, vi } from 'vitest';
import { startAccountService, type FakeAccountService } from '../../../../tests/fakes/account-service.mjs';
import { AccountClient, type AuthContext } from '../../account';
import { memoryLog, nodeHttp } from '../../account/testing/node-http';
import { createCloudSummaryAdapter } from '../../cloud';
import { createRepositories } from '../../db';
import { tempDatabase, type TempDatabase } from '../../db/testing/temp-database';
import { createDomainBuses, type DomainBuses, type DomainEvent } from '../../events';
import { testFileService } from '../../files/testing/file-service';
import { nodeAppDataFiles, type NodeAppDataFiles } from '../../files/testing/node-app-data-files';
import { MemoryWindows } from '../../native/testing/memory-windows';
import { readSummarySettings, readTranscriptionSettings } from '../../settings';
import { summaryFeature } from '../../summary';
import { testSummaryServices } from '../../summary/testing/summary-services';
import { testTranscriptionService } from '../../transcription/testing/transcription-service';
import { ClientAutomation } from '../client-automation';
import { AiFailureFacts, type FailureFact } from '../failure-facts';
import { GuidePresetService } from '../guide-preset-service';
import { NotificationService } from '../notification-service';
import { automationTexts } from '../texts';

export interface Shown {
  title: string;
  body: string;
  extra: unknown;
}

export interface SummaryWorld {
  db: TempDatabase;
  data: NodeAppDataFiles;
  buses: DomainBuses;
  files: ReturnType<typeof testFileService>;
  transcription: ReturnType<typeof testTranscriptionService>['service'];
  seedTranscript: ReturnType<typeof testTranscriptionService>['seedTranscript'];
  summary: ReturnType<typeof testSummaryServices>['summary'];
  tasks: ReturnType<typeof testSummaryServices>['tasks'];
  results: ReturnType<typeof testSummaryServices>['results'];
  templates: ReturnType<typeof testSummaryServices>['templates'];
  automation: ClientAutomation;
  guide: GuidePresetService;
  facts: AiFailureFacts;
  reportedFacts: FailureFact[];
  notifications: Shown[];
  events: DomainEvent[];
  user: { id: number | null };
  language: { value: string };
  restart(): Promise<SummaryWorld>;
  close(): void;
}

const ASSETS = join(dirname(fileURLToPath(import.meta.url)), '..', 'guide-preset');
export const guideAsset = (name: string) => join(ASSETS, name);

/** A signed-in client of the fake account service. */
export async function signedInClient(fake: FakeAccountService, email = 'summary@example.test') {
  const client = new AccountClient({ config: { accountBaseUrl: fake.baseUrl, accountIv: fake.iv }, http: nodeHttp, acceptLanguage: () => 'en', log: memoryLog() });
  await client.postEncrypted('email/send_code', { email, scene: 'sign_in' });
  const r = await client.postEncrypted<Record<string, unknown>>(
    'sign_in',
    { provider: 'email', provider_email: email, email_code: fake.emailCode(email) },
    null,
  );
  if (!r.ok) throw new Error(r.error.message);
  const context: AuthContext = { accessToken: String(r.data.access_token), deviceId: 1, deviceUuid: 'u', traceId: 't', userId: Number(r.data.user_id) };
  client.setAuthContextProvider(() => context);
  return { client, userId: context.userId };
}

export async function summaryWorld(fake: FakeAccountService, reuse?: { db: TempDatabase; data: NodeAppDataFiles; client?: AccountClient; userId?: number }): Promise<SummaryWorld> {
  const db = reuse?.db ?? tempDatabase();
  const data = reuse?.data ?? nodeAppDataFiles();
  const signedIn = reuse?.client ? { client: reuse.client, userId: reuse.userId! } : await signedInClient(fake);
  const user = { id: signedIn.userId as number | null };
  const language = { value: 'en' };
  const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
  const repositories = createRepositories(db.port, {
    transcription: [testTranscriptionService.deleteOrphans],
    summary: [summaryFeature.repositorySteps!.summary!],
  });
  for (const name of ['files', 'transcription', 'summary'] as const) await repositories[name].ensureInitialized();
  const files = testFileService(db.port, repositories.files, data, buses.file);
  const { service: transcription, seedTranscript } = testTranscriptionService(db.port, repositories.transcription, buses.transcription, () => user.id);
  await transcription.init({ fileCapability: files });
  const { tasks, results, templates, summary } = testSummaryServices(db.port, repositories.summary, buses.summary, () => user.id, () => language.value);
  await summary.init({ fileCapability: files, cloudAdapter: createCloudSummaryAdapter({ client: signedIn.client, log: memoryLog() }) });
  await summary.repairInterruptedSummaryTasks({ reason: 'appBootstrap' });
  const notifications: Shown[] = [];
  const facts = new AiFailureFacts();
  const reportedFacts: FailureFact[] = [];
  facts.subscribe((f) => reportedFacts.push(f));
  const automation = new ClientAutomation({
    buses,
    files,
    transcription,
    summary,
    summarySettings: readSummarySettings,
    transcriptionSettings: readTranscriptionSettings,
    languageSetting: () => language.value,
    interfaceLanguage: () => language.value,
    texts: automationTexts,
    notifications: new NotificationService({
      inShell: () => true,
      shell: {
        isPermissionGranted: async () => true,
        requestPermission: async () => 'granted',
        notify: async (o) => void notifications.push({ title: o.title, body: o.body, extra: o.extra }),
      },
    }),
    facts,
    openFile: async () => {},
  });
  automation.start();
  const guide = new GuidePresetService({
    assets: {
      loadAudio: async () => new NodeBlob([readFileSync(guideAsset('guide-preset-audio.mp3'))], { type: 'audio/mpeg' }) as unknown as Blob,
      transcript: readFileSync(guideAsset('guide-preset-transcription.txt'), 'utf8'),
      summary: readFileSync(guideAsset('guide-preset-summary.txt'), 'utf8'),
    },
    files: () => files,
    transcription: () => transcription,
    summary: () => summary,
    readDuration: async () => 89.8,
  });
  const events: DomainEvent[] = [];
  for (const bus of [buses.summary, buses.transcription] as const)
    for (const type of ['domain:summary-started', 'domain:summary-task-created', 'domain:summary-succeeded', 'domain:summary-empty', 'domain:summary-failed', 'domain:summary-deleted', 'domain:summary-template-changed', 'domain:transcription-succeeded', 'domain:transcription-empty'])
      (bus as DomainBuses['summary']).subscribe(type as never, (e) => events.push(e));
  const world: SummaryWorld = {
    db, data, buses, files, transcription, seedTranscript, summary, tasks, results, templates, automation, guide, facts, reportedFacts, notifications, events, user, language,
    restart: async () => {
      automation.teardown();
      return summaryWorld(fake, { db, data, client: signedIn.client, userId: signedIn.userId });
    },
    close: () => {
      automation.teardown();
      db.remove();
      data.cleanUp();
    },
  };
  return world;
}

/** jsdom's File cannot give its bytes back; the web view's can, as Node's does. */
export function useNodeFiles(): () => void {
  const saved = { File: globalThis.File, Blob: globalThis.Blob };
  Object.assign(globalThis, { File: NodeFile, Blob: NodeBlob });
  return () => Object.assign(globalThis, saved);
}

/** A library file with a stored transcript of the given lines ([start, speakerName, text]). */
export async function fileWithTranscript(
  w: SummaryWorld,
  lines: Array<[number, string, string]>,
  extra: { title?: string; language?: string; duration?: number; titleModifiedByUser?: boolean } = {},
) {
  const now = Date.now();
  const fileId = await w.files.createRecordedFile({
    title: extra.title ?? 'Weekly meeting',
    url: 'audio/meeting.wav',
    duration: extra.duration ?? 754,
    size: 100,
    sourceCreatedTime: now,
    createTime: now,
    updateTime: now,
    ...(extra.titleModifiedByUser ? { titleModifiedByUser: true } : {}),
  });
  const stored = await w.seedTranscript(
    fileId,
    lines.map(([start, speakerName, text], i) => ({ id: 's' + i, start, end: start + 2, speaker: i % 2, speakerName, text })),
    { mode: 'cloud', languageMode: 'manual', language: extra.language ?? 'en', model: '' },
  );
  return { fileId, resultVersion: stored.resultVersion };
}

/** Publishes a transcript's success as the transcription service does. */
export function transcriptionSucceeded(w: SummaryWorld, fileId: number, resultVersion: number, extra: Record<string, unknown> = {}) {
  return w.buses.transcription.publish(
    'domain:transcription-succeeded',
    { fileId, taskId: 'tr-' + fileId, mode: 'cloud', status: 'succeeded', triggerSource: 'recordingCompleted', resultVersion, changedFields: ['status', 'result'], ...extra } as never,
    { aggregateId: 'transcription:' + fileId, version: Date.now() },
  );
}

/** Waits until the condition holds, turning the event loop meanwhile. */
export async function until(cond: () => boolean | Promise<boolean>, what = 'condition'): Promise<void> {
  const deadline = Date.now() + 20000;
  while (!(await cond())) {
    if (Date.now() > deadline) throw new Error(what + ' not reached');
    await new Promise((r) => setTimeout(r, 5));
  }
}

/** Registers the hooks of a test file over the summary world: one fake
 *  account service for the file, a fresh world (and quiet console) for
 *  each test; `nodeFiles` gives the page Node's File and Blob. */
export function summaryWorldSuite(options: { nodeFiles?: boolean } = {}): { fake: FakeAccountService; w: SummaryWorld } {
  const suite = {} as { fake: FakeAccountService; w: SummaryWorld };
  let restoreFiles: (() => void) | undefined;
  beforeAll(async () => {
    suite.fake = await startAccountService();
  });
  afterAll(() => suite.fake.close());
  beforeEach(async () => {
    for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) vi.spyOn(console, level).mockImplementation(() => {});
    localStorage.clear();
    if (options.nodeFiles) restoreFiles = useNodeFiles();
    suite.fake.aiRequests.length = 0;
    suite.w = await summaryWorld(suite.fake);
  });
  afterEach(() => {
    suite.w.close();
    restoreFiles?.();
    vi.restoreAllMocks();
  });
  return suite;
}
