// What the window bridge and the domain mirrors need of the event service:
// this window's label, listening, and sending to every window or to one.
// The native one is the shell's; tests give several windows one in-memory
// hub (testing/memory-windows.ts).
import { emitEvent, emitToWindow, listenEvent } from './events';
import { getWindowLabel } from './window-role';

export interface WindowTransport {
  ownLabel(): string;
  listen<T = unknown>(name: string, handler: (payload: T) => void): Promise<() => void>;
  emit(name: string, payload: unknown): Promise<void>;
  emitTo(label: string, name: string, payload: unknown): Promise<void>;
}

export const nativeTransport: WindowTransport = {
  ownLabel: getWindowLabel,
  listen: listenEvent,
  emit: emitEvent,
  emitTo: emitToWindow,
};
