// A window's start-up context for unit tests: the features' store, and buses
// and a bridge over an in-memory window hub. A test builds one per window
// instead of resetting modules.
import { WindowBridge } from '../../bridge';
import { createDomainBuses } from '../../events';
import { MemoryWindows } from '../../native/testing/memory-windows';
import { createStartupContext } from '../context';
import type { FeatureDescriptor, StartupContext } from '../feature';
import { createWindowStore } from '../window-store';

export interface TestContextOptions {
  label?: string;
  features?: readonly FeatureDescriptor[];
  // Several windows of one test share a hub.
  hub?: MemoryWindows;
}

export function testStartupContext(options: TestContextOptions = {}): StartupContext {
  const label = options.label ?? 'main-page';
  const transport = (options.hub ?? new MemoryWindows()).transport(label);
  return createStartupContext({
    label,
    store: createWindowStore(options.features ?? []),
    bridge: new WindowBridge(transport),
    buses: createDomainBuses(transport),
  });
}
