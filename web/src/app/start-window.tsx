// What the page does at script load in every window: the window's one set
// of shared objects (store, bridge, buses, context), the load phase, the
// asynchronous start, then the root rendered once.
import { createRoot } from 'react-dom/client';
import { WindowBridge } from '../bridge';
import { NativeSqlPort } from '../db';
import { createDomainBuses } from '../events';
import { getWindowLabel, nativeTransport } from '../native';
import { createStartupContext, createWindowStore, WindowPortsProvider } from '../wiring';
import './app.css';
import { installAutomationHandle } from './automation';
import { FEATURES } from './features';
import { AppProviders } from './providers';
import { Root } from './root';
import { runLoadPhase, runStartup } from './startup/runner';

export function startWindow(container: HTMLElement): void {
  const store = createWindowStore(FEATURES);
  const context = createStartupContext({
    label: getWindowLabel(),
    store,
    bridge: new WindowBridge(nativeTransport),
    buses: createDomainBuses(nativeTransport),
  });
  runLoadPhase(FEATURES, context);
  installAutomationHandle(context);
  const run = runStartup({ features: FEATURES, context, openDatabase: () => new NativeSqlPort() });
  createRoot(container).render(
    <AppProviders store={store}>
      <WindowPortsProvider ports={context.ports} ready={run.routesReady}>
        <Root routesReady={run.routesReady} />
      </WindowPortsProvider>
    </AppProviders>,
  );
}
