// The page's handle for WebDriver tests: present only when the shell runs
// for automation and marked its bridge so; a normal run has none. Tests
// drive the page's own code through it instead of copies of it.
import { isAutomationRun } from '../native/client';
import type { AppStore, RootState } from '../store/store';
import type { WindowBridge } from '../bridge/window-bridge';
import { openSettingWindow, type SettingWindowOptions } from './open-window';
import type { WindowPorts } from './window-ports';

export interface TavroAutomation {
  getState(): RootState;
  openSettingWindow(options?: SettingWindowOptions): Promise<void>;
  ports: WindowPorts & { bridge: WindowBridge };
}

declare global {
  interface Window {
    __tavroAutomation?: TavroAutomation;
  }
}

export function installAutomationHandle(store: AppStore, ports: WindowPorts, bridge: WindowBridge): void {
  if (!isAutomationRun()) return;
  window.__tavroAutomation = {
    getState: () => store.getState(),
    openSettingWindow,
    // The slots themselves, so a port installed later is seen too.
    ports: Object.assign(ports, { bridge }),
  };
}
