// The bar's controller over a transport that hands the bar its own window-state
// messages back, as the shell does for a message sent to the bar's label.
import { describe, expect, it } from 'vitest';
import type { WindowTransport } from '../native';
import type { RecorderPort } from '../recorder';
import { MeetingBarController } from './bar-controller';
import { BarMessenger, RESEND_AFTER_MS } from './bar-window';

function world() {
  const handlers = new Map<string, Array<(p: unknown) => void>>();
  const deliver = (name: string, payload: unknown) => {
    for (const h of handlers.get(name) ?? []) h(structuredClone(payload));
  };
  const transport: WindowTransport = {
    ownLabel: () => 'meeting-recorder-window',
    listen: async <T,>(name: string, handler: (p: T) => void) => {
      const list = handlers.get(name) ?? [];
      list.push(handler as (p: unknown) => void);
      handlers.set(name, list);
      return () => {};
    },
    emit: async (name, payload) => deliver(name, payload),
    emitTo: async (_label, name, payload) => deliver(name, payload),
  };
  const timers: Array<{ at: number; fn: () => void }> = [];
  let clock = 1_000;
  const messenger = new BarMessenger({
    transport,
    monitor: async () => null,
    open: async () => {},
    close: async () => {},
    now: () => clock,
    setTimeout: (fn, ms) => void timers.push({ at: clock + ms, fn }),
  });
  const calls: string[] = [];
  let status: 'recording' | 'paused' = 'recording';
  const recorder = {
    start: async () => ((status = 'recording'), calls.push('start'), { audioSourceMode: 'microphoneAndSystem' }),
    pause: async () => ((status = 'paused'), void calls.push('pause')),
    resume: async () => ((status = 'recording'), void calls.push('resume')),
    getSessionSnapshot: async () => ({ status, source: 'meetingMonitor' }),
    checkMicrophoneHardware: async () => true,
    checkMicrophonePermission: async () => true,
  } as unknown as RecorderPort;
  const controller = new MeetingBarController({
    recorder,
    transport,
    messenger,
    text: (k) => k,
    requiredPermissions: async () => [],
    monitor: async () => null,
    resize: async () => {},
    move: async () => {},
    openSettings: async () => {},
    setInterval: () => 0,
  });
  const advance = (ms: number) => {
    clock += ms;
    for (const t of timers.splice(0).sort((a, b) => a.at - b.at)) {
      if (t.at <= clock) t.fn();
      else timers.push(t);
    }
  };
  return { controller, messenger, advance, calls };
}

describe('the bar controller', () => {
  it('keeps the ending view that Stop shows while the collapsed message is delivered again', async () => {
    const { controller, advance, calls } = world();
    await controller.mount({ warning: () => {}, info: () => {}, confirm: async () => false });
    await controller.start();
    expect(controller.getSnapshot()).toMatchObject({ view: 'collapsed', status: 'recording' });

    await controller.stop();
    expect(calls).toEqual(['start', 'pause']);
    expect(controller.getSnapshot()).toMatchObject({ view: 'ending', status: 'paused' });
    for (const _ of RESEND_AFTER_MS) advance(Math.max(...RESEND_AFTER_MS));
    await Promise.resolve();
    expect(controller.getSnapshot()).toMatchObject({ view: 'ending', status: 'paused' });
  });

  it('takes a newer message, and drops an older one or a copy of the one applied', async () => {
    const { controller, messenger } = world();
    await controller.mount({ warning: () => {}, info: () => {}, confirm: async () => false });
    const collapsed = await messenger.showCollapsed(undefined, 'recording');
    expect(controller.getSnapshot().view).toBe('collapsed');
    controller.expand();
    controller.receive({ ...collapsed });
    controller.receive({ ...collapsed, updatedAt: collapsed.updatedAt - 1, view: 'prompt' });
    expect(controller.getSnapshot().view).toBe('expanded');
    controller.receive({ ...collapsed, updatedAt: collapsed.updatedAt + 1, view: 'ending' });
    expect(controller.getSnapshot().view).toBe('ending');
  });
});
