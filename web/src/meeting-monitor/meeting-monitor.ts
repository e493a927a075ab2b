// The meeting monitor front end of "main-page": keeps the native monitor in
// step with the reminder settings, and turns its sessions into the bar's
// prompt (a watched application started using audio while nothing is
// recorded) and ending view (it stopped while its meeting is recorded).
// Nothing is recorded without the user's answer in the bar.
//
// Guaranteed: one prompt per session key until that session ends, none
// while any recording runs; a failed re-synchronisation is logged and the
// native monitor keeps its state.
// Thread rule: a page has one thread.
import {
  errorText,
  getMeetingMonitorStatus,
  listenMeetingSessionActive,
  listenMeetingSessionInactive,
  listInstalledMeetingMonitorApplications,
  logInfo,
  logWarn,
  osType,
  RecorderBroadcast,
  startMeetingMonitor,
  stopMeetingMonitor,
  takesWindowsBranch,
  type InstalledMeetingApplications,
  type MeetingMonitorStatusPayload,
  type MeetingSessionEvent,
  type WindowTransport,
} from '../native';
import type { BarMessenger } from '../meeting-bar';
import { RecorderBroadcasts, type SessionStatus } from '../recorder';
import {
  listenMeetingMonitorSettingsChanged,
  onStorageChange,
  readMeetingMonitorSettings,
  StorageKeys,
  type MeetingMonitorSettings,
} from '../settings';
import { MEETING_APPLICATIONS, type MeetingPlatform } from '../meeting-reminder';

export const sessionKeyOf = (s: MeetingSessionEvent): string => `${s.appId}:${s.pid}:${s.sessionId}`;

export interface MonitorNative {
  osType(): Promise<string>;
  installed(): Promise<InstalledMeetingApplications>;
  status(): Promise<MeetingMonitorStatusPayload>;
  start(input: { selectedApplicationIds: MeetingMonitorSettings['selectedApplicationIds'] }): Promise<MeetingMonitorStatusPayload>;
  stop(): Promise<MeetingMonitorStatusPayload>;
  listenActive(handler: (s: MeetingSessionEvent) => void): Promise<() => void>;
  listenInactive(handler: (s: MeetingSessionEvent) => void): Promise<() => void>;
}

export const nativeMonitor: MonitorNative = {
  osType,
  installed: listInstalledMeetingMonitorApplications,
  status: getMeetingMonitorStatus,
  start: startMeetingMonitor,
  stop: stopMeetingMonitor,
  listenActive: listenMeetingSessionActive,
  listenInactive: listenMeetingSessionInactive,
};

export interface MeetingMonitorDeps {
  transport: WindowTransport;
  messenger: BarMessenger;
  native?: MonitorNative;
}

const supportedOn = (id: string, platform: MeetingPlatform | undefined): boolean =>
  !!platform && MEETING_APPLICATIONS.some((a) => a.id === id && a.platforms.includes(platform));

function platformOf(os: string | undefined, installed: InstalledMeetingApplications | undefined): MeetingPlatform | undefined {
  // Linux takes the Windows side: its catalogue entries apply.
  if (takesWindowsBranch(os)) return 'windows';
  if (os === 'macos') return 'macos';
  const p = installed?.platform;
  return p === 'windows' || p === 'macos' ? p : undefined;
}

export class MeetingMonitorFrontEnd {
  private started = false;
  private settings: MeetingMonitorSettings = readMeetingMonitorSettings();
  private status: MeetingMonitorStatusPayload | undefined;
  private readonly prompted = new Set<string>();
  private activeSession: MeetingSessionEvent | undefined;
  private recorderStatus: SessionStatus = 'idle';
  private meetingRecorderStatus: SessionStatus = 'idle';
  private readonly stops: Array<() => void> = [];
  private readonly native: MonitorNative;

  constructor(private readonly deps: MeetingMonitorDeps) {
    this.native = deps.native ?? nativeMonitor;
  }

  nativeStatus(): MeetingMonitorStatusPayload | undefined {
    return this.status;
  }

  async start(): Promise<void> {
    if (this.started) return;
    this.started = true;
    this.settings = readMeetingMonitorSettings();
    try {
      this.status = await this.native.status();
    } catch {
      this.status = undefined;
    }
    const b = new RecorderBroadcasts(this.deps.transport);
    this.stops.push(
      ...(await Promise.all([
        this.native.listenActive((s) => void this.sessionActive(s)),
        this.native.listenInactive((s) => void this.sessionInactive(s)),
        b.listen(RecorderBroadcast.SESSION_STATUS_CHANGED, (p) => {
          this.recorderStatus = p.status;
          if (p.source === 'meetingMonitor') this.meetingRecorderStatus = p.status;
        }),
      ])),
    );
    const resync = () => {
      this.settings = readMeetingMonitorSettings();
      this.synchronize().catch((e) => logWarn('[meeting-monitor] failed to sync native monitor: ' + errorText(e)));
    };
    this.stops.push(onStorageChange((e) => (e.key === null || e.key === StorageKeys.MEETING_MONITOR_SETTINGS) && resync()));
    this.stops.push(listenMeetingMonitorSettingsChanged(() => resync()));
    await this.synchronize();
  }

  stop(): void {
    for (const s of this.stops.splice(0)) s();
  }

  async synchronize(): Promise<void> {
    const [os, installed] = await Promise.all([
      this.native.osType().catch(() => undefined),
      this.native.installed().catch(() => undefined),
    ]);
    const platform = platformOf(os, installed);
    const ids = this.settings.selectedApplicationIds.filter(
      (id) => supportedOn(id, platform) && (!installed || installed.applicationIds.includes(id)),
    );
    if (!this.settings.enabled || ids.length === 0) {
      this.activeSession = undefined;
      this.recorderStatus = 'idle';
      this.meetingRecorderStatus = 'idle';
      this.prompted.clear();
      logInfo('[meeting-monitor] native monitor stop requested ' + JSON.stringify({ enabled: this.settings.enabled, selectedApplicationIds: this.settings.selectedApplicationIds }));
      this.status = await this.native.stop();
      logInfo('[meeting-monitor] native monitor stopped ' + JSON.stringify(this.status));
      return;
    }
    logInfo('[meeting-monitor] native monitor start requested ' + JSON.stringify({ selectedApplicationIds: ids }));
    this.status = await this.native.start({ selectedApplicationIds: ids });
    logInfo('[meeting-monitor] native monitor started ' + JSON.stringify(this.status));
  }

  private async sessionActive(session: MeetingSessionEvent): Promise<void> {
    logInfo('[meeting-monitor] session active received ' + JSON.stringify(session));
    const key = sessionKeyOf(session);
    const selected = this.settings.selectedApplicationIds as readonly string[];
    if (!this.settings.enabled || !selected.includes(session.appId) || this.recorderStatus !== 'idle' || this.prompted.has(key)) {
      logInfo(
        '[meeting-monitor] session active ignored ' +
          JSON.stringify({ recorderStatus: this.recorderStatus, selectedApplicationIds: this.settings.selectedApplicationIds, session, settingsEnabled: this.settings.enabled }),
      );
      return;
    }
    this.prompted.add(key);
    this.activeSession = session;
    try {
      await this.deps.messenger.showPrompt(session);
    } catch (e) {
      logWarn('[meeting-monitor] failed to show meeting prompt: ' + errorText(e));
    }
  }

  private async sessionInactive(session: MeetingSessionEvent): Promise<void> {
    logInfo('[meeting-monitor] session inactive received ' + JSON.stringify(session));
    const key = sessionKeyOf(session);
    this.prompted.delete(key);
    if (!this.activeSession || sessionKeyOf(this.activeSession) !== key) return;
    this.activeSession = undefined;
    if (this.meetingRecorderStatus !== 'recording' && this.meetingRecorderStatus !== 'paused') return;
    try {
      await this.deps.messenger.showEnding(session);
    } catch (e) {
      logWarn('[meeting-monitor] failed to show ending view: ' + errorText(e));
    }
  }
}
