// What the commands answer in a plain browser (development without the
// native shell). Every command not named here fails there.
import { MEETING_APPLICATION_IDS } from './meeting-applications';

type ReceiverServiceStatus = 'started' | 'stopped' | 'starting';

class BrowserFallbacks {
  // The page-local stand-in for the phone receiver's status.
  private receiverServiceStatus: ReceiverServiceStatus = 'stopped';

  startMeetingMonitor() {
    return { platform: 'browser', status: 'unsupported' as const, updatedAt: Date.now() };
  }
  stopMeetingMonitor() {
    return { platform: 'browser', status: 'stopped' as const, updatedAt: Date.now() };
  }
  getMeetingMonitorStatus() {
    return { platform: 'browser', status: 'unsupported' as const, updatedAt: Date.now() };
  }
  auditMeetingMonitorPermissions() {
    return {
      items: [
        { kind: 'microphone', required: true, status: 'granted' },
        { kind: 'systemAudio', required: false, status: 'notRequired' },
        { kind: 'assistiveAccess', required: false, status: 'notRequired' },
      ],
      platform: 'browser',
      updatedAt: Date.now(),
    };
  }
  listInstalledMeetingMonitorApplications() {
    return { applicationIds: [...MEETING_APPLICATION_IDS], platform: 'browser', updatedAt: Date.now() };
  }
  /** Sets the local status when given one, and answers it. */
  receiverStatus(next?: ReceiverServiceStatus) {
    if (next) this.receiverServiceStatus = next;
    return { connectedDeviceCount: 0, receiving: false, serviceStatus: this.receiverServiceStatus, updatedAt: Date.now() };
  }
  registerRecordingShortcut(input: { accelerator: string; label: string }) {
    return { accelerator: input.accelerator, label: input.label, registered: true };
  }
  clearRecordingShortcut() {
    return { registered: false };
  }
}

export const browserFallbacks = new BrowserFallbacks();
