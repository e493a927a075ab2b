// What a domain's proxy in another window asks "main-page": a request whose
// envelope gives the data (or throws the domain's message), and one whose
// null answer reads as nothing.
import { MAIN_WINDOW_LABEL } from '../native';
import { unwrapEnvelope } from './envelope';
import type { WindowBridge } from './window-bridge';

export interface MainRequests {
  call<T>(event: string, payload?: unknown): Promise<T>;
  maybe<T>(event: string, payload?: unknown): Promise<T | undefined>;
}

export function mainRequests(bridge: WindowBridge): MainRequests {
  const call = async <T>(event: string, payload?: unknown) => unwrapEnvelope<T>(await bridge.request(MAIN_WINDOW_LABEL, event, payload));
  return {
    call,
    maybe: async <T>(event: string, payload?: unknown) => (await call<T | null>(event, payload)) ?? undefined,
  };
}
