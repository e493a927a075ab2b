// The meeting monitor's part in "main-page": the front end that follows
// the reminder settings and the native monitor's sessions, started when the
// window is up.
import { barMonitor, BarMessenger } from '../meeting-bar';
import { errorText, logWarn } from '../native';
import type { FeatureDescriptor } from '../wiring';
import { MeetingMonitorFrontEnd } from './meeting-monitor';

declare module '../wiring' {
  interface WindowPorts {
    meetingMonitor?: MeetingMonitorFrontEnd;
  }
}

export const meetingMonitorFeature: FeatureDescriptor = {
  name: 'meetingMonitor',
  steps: {
    services(ctx) {
      const transport = ctx.bridge.transport;
      ctx.ports.meetingMonitor = new MeetingMonitorFrontEnd({ transport, messenger: new BarMessenger({ transport, monitor: barMonitor }) });
    },
    async automation(ctx) {
      // The native start and stop fail only in exceptional cases; start-up goes on.
      await ctx.ports.meetingMonitor?.start().catch((e) => logWarn('[meeting-monitor] failed to sync native monitor: ' + errorText(e)));
    },
  },
};
