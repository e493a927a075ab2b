// The meeting recorder bar's window: its views' sizes, its place in the
// top-right corner of the work area, the configuration it opens with, and
// the window-state messages that set its view. The main window sends them
// when a meeting starts or ends; the bar page sends them to its own window
// when the user acts.
//
// Guaranteed: each sender stamps its messages with a strictly increasing
// updatedAt; a message is sent again after 200, 600 and 1200 ms (a bar that
// was still loading), unless a newer one was stamped meanwhile; a failed
// send or open is ignored.
// Thread rule: a page has one thread.
import { openWindow, ROUTE_MEETING_RECORDER } from '../navigation';
import {
  closeWindow,
  errorText,
  logWarn,
  MEETING_RECORDER_WINDOW_LABEL,
  RecorderBroadcast,
  type MeetingSessionEvent,
  type Monitor,
  type WindowConfig,
  type WindowTransport,
} from '../native';
import type { SessionStatus } from '../recorder';

export type BarView = 'prompt' | 'compliance' | 'collapsed' | 'expanded' | 'ending' | 'failed';

export const BAR_WIDTH = 360;
export const VIEW_HEIGHTS: Record<BarView, number> = {
  prompt: 136,
  compliance: 420,
  collapsed: 64,
  expanded: 520,
  ending: 420,
  failed: 420,
};
const EDGE = 16;
export const RESEND_AFTER_MS = [200, 600, 1200] as const;
// fixed-text: the bar window's title is the same in every interface language.
export const BAR_TITLE = 'Tavro Meeting Recorder';

/** A meeting application's audio session, as the native monitor reports it. */
export type MeetingSession = MeetingSessionEvent;

export interface WindowStateMessage {
  view: BarView;
  session?: MeetingSession;
  status?: Exclude<SessionStatus, 'idle'>;
  error?: string;
  updatedAt: number;
}

/** Physical pixels of the bar's top-left corner on `monitor`. */
export function barPlacement(monitor: Monitor | null | undefined): { x: number; y: number; scale: number } | undefined {
  if (!monitor) return undefined;
  const scale = monitor.scaleFactor > 0 ? monitor.scaleFactor : 1;
  const area = monitor.workArea;
  return {
    x: area.position.x + area.size.width - Math.round(BAR_WIDTH * scale) - Math.round(EDGE * scale),
    y: area.position.y + Math.round(EDGE * scale),
    scale,
  };
}

export function barWindowConfig(monitor: Monitor | null | undefined): WindowConfig {
  const place = barPlacement(monitor);
  return {
    label: MEETING_RECORDER_WINDOW_LABEL,
    title: BAR_TITLE,
    url: 'index.html#' + ROUTE_MEETING_RECORDER,
    width: BAR_WIDTH,
    height: VIEW_HEIGHTS.prompt,
    ...(place ? { position_x: place.x / place.scale, position_y: place.y / place.scale } : {}),
    always_on_top: true,
    center: false,
    decorations: false,
    desktop_shell: false,
    no_activate: true,
    resizable: false,
    skip_taskbar: true,
    tool_window: true,
    transparent: true,
    visible: true,
  };
}

export interface BarMessengerDeps {
  transport: WindowTransport;
  /** The monitor of the calling window, else the primary one. */
  monitor(): Promise<Monitor | null | undefined>;
  open?(config: WindowConfig): Promise<void>;
  close?(label: string): Promise<unknown>;
  now?(): number;
  setTimeout?(fn: () => void, ms: number): unknown;
}

/** The sending functions of one window. */
export class BarMessenger {
  private lastStamp = 0;

  constructor(private readonly deps: BarMessengerDeps) {}

  private stamp(): number {
    const now = this.deps.now ? this.deps.now() : Date.now();
    this.lastStamp = Math.max(now, this.lastStamp + 1);
    return this.lastStamp;
  }

  showPrompt(session: MeetingSession) {
    return this.send({ view: 'prompt', session });
  }
  showCompliance(session: MeetingSession | undefined) {
    return this.send({ view: 'compliance', ...(session ? { session } : {}) });
  }
  showCollapsed(session: MeetingSession | undefined, status: 'recording' | 'paused' = 'recording') {
    return this.send({ view: 'collapsed', ...(session ? { session } : {}), status });
  }
  showEnding(session: MeetingSession | undefined) {
    return this.send({ view: 'ending', ...(session ? { session } : {}) });
  }
  showFailed(session: MeetingSession | undefined, error: string) {
    return this.send({ view: 'failed', error, ...(session ? { session } : {}) });
  }
  async close(): Promise<void> {
    try {
      await (this.deps.close ?? closeWindow)(MEETING_RECORDER_WINDOW_LABEL);
    } catch (e) {
      logWarn('[meeting-recorder] close bar failed: ' + errorText(e));
    }
  }

  /** Stamps, opens the bar, sends, and sends again while nothing newer was stamped. */
  async send(message: Omit<WindowStateMessage, 'updatedAt'>): Promise<WindowStateMessage> {
    const stamped: WindowStateMessage = { ...message, updatedAt: this.stamp() };
    try {
      const monitor = await this.deps.monitor().catch(() => undefined);
      await (this.deps.open ?? openWindow)(barWindowConfig(monitor));
    } catch (e) {
      logWarn('[meeting-recorder] open bar failed: ' + errorText(e));
    }
    const deliver = () =>
      this.deps.transport.emitTo(MEETING_RECORDER_WINDOW_LABEL, RecorderBroadcast.MEETING_RECORDER_WINDOW_STATE, stamped).catch(() => {});
    await deliver();
    const later = this.deps.setTimeout ?? ((fn: () => void, ms: number) => setTimeout(fn, ms));
    for (const ms of RESEND_AFTER_MS)
      later(() => {
        if (this.lastStamp === stamped.updatedAt) void deliver();
      }, ms);
    return stamped;
  }
}
