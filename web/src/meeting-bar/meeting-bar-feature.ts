// The meeting recorder bar's part in a window: in the bar's own window the
// page's controller over the recorder proxy; its texts in every window.
import { openSettingWindow } from '../navigation';
import { currentMonitor, primaryMonitor, type Monitor } from '../native';
import { RECORDER_LOCALES } from '../recorder';
import { languageSettingOfState, localeText, type FeatureDescriptor } from '../wiring';
import { MeetingBarController, type BarText } from './bar-controller';
import { BarMessenger } from './bar-window';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';

declare module '../wiring' {
  interface WindowPorts {
    // The bar window: its page's state and actions.
    meetingBar?: MeetingBarController;
  }
}

/** The monitor of this window, else the primary one. */
export async function barMonitor(): Promise<Monitor | null | undefined> {
  return (await currentMonitor().catch(() => null)) ?? (await primaryMonitor().catch(() => null));
}

export const MEETING_BAR_LOCALES = { en, zh, ja };

export const meetingBarFeature: FeatureDescriptor = {
  name: 'meetingBar',
  locales: MEETING_BAR_LOCALES,
  steps: {
    ports(ctx) {
      if (ctx.role !== 'meetingRecorder' || !ctx.ports.recorderPort) return;
      const transport = ctx.bridge.transport;
      ctx.ports.meetingBar = new MeetingBarController({
        recorder: ctx.ports.recorderPort,
        transport,
        messenger: new BarMessenger({ transport, monitor: barMonitor }),
        text: (key: BarText) =>
          localeText(key.startsWith('recorder') ? RECORDER_LOCALES : MEETING_BAR_LOCALES, languageSettingOfState(ctx.store.getState()), key),
        monitor: barMonitor,
        openSettings: (route) => openSettingWindow({ route }),
      });
    },
  },
};

