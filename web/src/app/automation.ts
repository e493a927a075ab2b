// The page's handle for WebDriver tests: present only when the shell runs
// for automation and marked its bridge so; a normal run has none. Tests
// drive the page's own code through it instead of copies of it.
import type { WindowBridge } from '../bridge';
import { openSettingWindow, type SettingWindowOptions } from '../navigation';
import { isAutomationRun } from '../native';
import type { StartupContext, WindowPorts, WindowState } from '../wiring';

export interface TavroAutomation {
  getState(): WindowState;
  openSettingWindow(options?: SettingWindowOptions): Promise<void>;
  ports: WindowPorts & { bridge: WindowBridge };
}

declare global {
  interface Window {
    __tavroAutomation?: TavroAutomation;
  }
}

export function installAutomationHandle(ctx: StartupContext): void {
  if (!isAutomationRun()) return;
  window.__tavroAutomation = {
    getState: () => ctx.store.getState(),
    openSettingWindow,
    // The window's ports themselves, so a port installed later is seen too.
    ports: Object.assign(ctx.ports, { bridge: ctx.bridge }),
  };
}
