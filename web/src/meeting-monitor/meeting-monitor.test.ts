import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { BarMessenger } from '../meeting-bar';
import { RecorderBroadcast, type MeetingSessionEvent } from '../native';
import { MemoryWindows } from '../native/testing/memory-windows';
import { writeMeetingMonitorSettings } from '../settings';
import { MeetingMonitorFrontEnd, type MonitorNative } from './meeting-monitor';

const session = (appId: string, pid = 10, sessionId = 's1'): MeetingSessionEvent => ({
  appId,
  appName: appId,
  occurredAt: 1,
  pid,
  processPath: '/usr/bin/' + appId,
  sessionId,
});

function fakeNative(os = 'linux', installed: string[] | undefined = undefined) {
  const active = new Set<(s: MeetingSessionEvent) => void>();
  const inactive = new Set<(s: MeetingSessionEvent) => void>();
  const calls: Array<{ op: string; ids?: string[] }> = [];
  const status = (s: string) => ({ status: s as never, platform: 'linux', updatedAt: 1 });
  const native: MonitorNative = {
    osType: async () => os,
    installed: async () => {
      if (!installed) throw 'not known';
      return { applicationIds: installed as never, platform: 'linux', updatedAt: 1 };
    },
    status: async () => status('stopped'),
    start: async ({ selectedApplicationIds }) => (calls.push({ op: 'start', ids: [...selectedApplicationIds] }), status('started')),
    stop: async () => (calls.push({ op: 'stop' }), status('stopped')),
    listenActive: async (h) => (active.add(h), () => active.delete(h)),
    listenInactive: async (h) => (inactive.add(h), () => inactive.delete(h)),
  };
  return { native, calls, active: (s: MeetingSessionEvent) => active.forEach((h) => h(s)), inactive: (s: MeetingSessionEvent) => inactive.forEach((h) => h(s)) };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('the meeting monitor front end', () => {
  let hub: MemoryWindows;
  let shown: string[];
  let monitor: MeetingMonitorFrontEnd;
  beforeEach(() => {
    localStorage.clear();
    hub = new MemoryWindows();
    shown = [];
  });
  afterEach(() => monitor?.stop());

  async function started(fake: ReturnType<typeof fakeNative>) {
    const messenger = {
      showPrompt: async (s: MeetingSessionEvent) => void shown.push('prompt:' + s.appId + ':' + s.sessionId),
      showEnding: async (s: MeetingSessionEvent) => void shown.push('ending:' + s.appId),
    } as unknown as BarMessenger;
    monitor = new MeetingMonitorFrontEnd({ transport: hub.transport('main-page'), messenger, native: fake.native });
    await monitor.start();
  }

  const recorderStatus = (status: string, source = 'manual') =>
    hub.transport('main-page').emit(RecorderBroadcast.SESSION_STATUS_CHANGED, { occurredAt: 1, source, status });

  it('prompts once per session key, again after that session ended', async () => {
    writeMeetingMonitorSettings({ enabled: true, selectedApplicationIds: ['zoom', 'teams'] });
    const fake = fakeNative();
    await started(fake);
    fake.active(session('zoom'));
    fake.active(session('zoom'));
    fake.active(session('zoom', 11));
    await settle();
    expect(shown).toEqual(['prompt:zoom:s1', 'prompt:zoom:s1']);
    fake.inactive(session('zoom'));
    fake.active(session('zoom'));
    await settle();
    expect(shown).toHaveLength(3);
  });

  it('prompts for nothing while any recording runs, and shows the ending view of a meeting recording', async () => {
    writeMeetingMonitorSettings({ enabled: true, selectedApplicationIds: ['zoom'] });
    const fake = fakeNative();
    await started(fake);
    await recorderStatus('recording');
    fake.active(session('zoom'));
    await settle();
    expect(shown).toEqual([]);
    await recorderStatus('idle');
    fake.active(session('zoom', 2));
    await recorderStatus('recording', 'meetingMonitor');
    fake.inactive(session('zoom', 2));
    await settle();
    expect(shown).toEqual(['prompt:zoom:s1', 'ending:zoom']);
  });

  it.each([
    ['off: stops the native monitor', { enabled: false, selectedApplicationIds: ['zoom'] }, undefined, [{ op: 'stop' }]],
    ['watches the selected ids the platform supports', { enabled: true, selectedApplicationIds: ['safari', 'zoom', 'lark'] }, undefined, [{ op: 'start', ids: ['zoom', 'lark'] }]],
    ['and only installed ones when that list is known', { enabled: true, selectedApplicationIds: ['zoom', 'lark'] }, ['lark'], [{ op: 'start', ids: ['lark'] }]],
    ['nothing left: stops', { enabled: true, selectedApplicationIds: ['safari'] }, undefined, [{ op: 'stop' }]],
  ])('%s', async (_name, settings, installed, calls) => {
    writeMeetingMonitorSettings(settings);
    const fake = fakeNative('linux', installed);
    await started(fake);
    expect(fake.calls).toEqual(calls);
  });

  it('re-synchronises when another window turns the reminder off', async () => {
    writeMeetingMonitorSettings({ enabled: true, selectedApplicationIds: ['zoom'] });
    const fake = fakeNative();
    await started(fake);
    localStorage.setItem('tavro.meeting-monitor.settings.v1', JSON.stringify({ enabled: false, selectedApplicationIds: ['zoom'] }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'tavro.meeting-monitor.settings.v1' }));
    await settle();
    expect(fake.calls.map((c) => c.op)).toEqual(['start', 'stop']);
  });
});
