// A window's start-up context from its one set of shared objects.
import { DomainHandlerRegistry, type WindowBridge } from '../bridge';
import type { DomainBuses } from '../events';
import { roleOfLabel } from '../native';
import type { StartupContext } from './feature';
import type { WindowStore } from './store';

export interface WindowObjects {
  label: string;
  store: WindowStore;
  bridge: WindowBridge;
  buses: DomainBuses;
}

export function createStartupContext({ label, store, bridge, buses }: WindowObjects): StartupContext {
  const role = roleOfLabel(label);
  return { role, isMain: role === 'main', store, bridge, buses, ports: {}, handlers: new DomainHandlerRegistry(bridge) };
}
