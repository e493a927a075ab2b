// What the page does at script load in every window: the synchronous start,
// the asynchronous start, then the root rendered once.
import { createRoot } from 'react-dom/client';
import { getWindowBridge } from '../bridge/window-bridge';
import { getDatabase } from '../db/native-sql-port';
import { getWindowBuses } from '../events/domain-buses';
import { createNativeAppDataFiles, type AppDataFiles } from '../files/app-data-files';
import { createAppStore } from '../store/store';
import { installAutomationHandle } from './automation';
import { AppProviders } from './providers';
import { Root } from './root';
import type { RouterSlots } from './router';
import { runStartup } from './startup/runner';
import type { StartupSlots } from './startup/slots';
import { startWindowSync } from './startup/sync-start';
import { createWindowPorts } from './window-ports';

export function startWindow(container: HTMLElement, slots: StartupSlots = {}, routerSlots: RouterSlots = {}): void {
  const store = createAppStore();
  startWindowSync(store, slots);
  const ports = createWindowPorts();
  const bridge = getWindowBridge();
  installAutomationHandle(store, ports, bridge);
  let files: AppDataFiles | undefined;
  const run = runStartup({
    store,
    bridge,
    buses: getWindowBuses(),
    ports,
    slots,
    openDatabase: getDatabase,
    appDataFiles: () => (files ??= createNativeAppDataFiles()),
  });
  createRoot(container).render(
    <AppProviders store={store}>
      <Root routesReady={run.routesReady} slots={routerSlots} />
    </AppProviders>,
  );
}
