import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDomainBuses } from '../events';
import { MemoryWindows } from '../native/testing/memory-windows';
import { AuthEventType } from './auth-events';
import { startSessionHooks } from './session-hooks';

afterEach(() => vi.restoreAllMocks());

function setUp(currentUserId: number | null) {
  const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
  const calls: string[] = [];
  const transcription = {
    hydrateRuntime: vi.fn(async (input: unknown) => void calls.push('hydrate ' + JSON.stringify(input))),
    stopRuntimeForLogout: vi.fn(async (input: unknown) => void calls.push('stop transcription ' + JSON.stringify(input))),
  };
  const summary = {
    repairInterruptedSummaryTasks: vi.fn(async () => {}),
    stopRuntimeForLogout: vi.fn(async (input: unknown) => void calls.push('stop summary ' + JSON.stringify(input))),
  };
  const stop = startSessionHooks(buses, { transcription, summary, currentUserId: () => currentUserId });
  return { buses, calls, transcription, stop };
}

describe('session hooks', () => {
  it.each([
    [AuthEventType.SESSION_RESTORED, { userId: 4 }, 9, ['hydrate {"authRecovery":{"activeUserId":4,"status":"verified"}}']],
    [AuthEventType.SIGNED_IN, {}, 9, ['hydrate {"authRecovery":{"activeUserId":9,"status":"verified"}}']],
    [AuthEventType.SIGNED_IN, {}, null, []],
    [AuthEventType.LOGGED_OUT, { userId: 4 }, 9, ['stop transcription {"userId":4}', 'stop summary {"userId":4}']],
    [AuthEventType.DELETED, { userId: 6 }, null, ['stop transcription {"userId":6}', 'stop summary {"userId":6}']],
  ])('reacts to %s with %j (current user %s)', async (type, payload, current, expected) => {
    const { buses, calls } = setUp(current);
    buses.auth.publish(type, payload, { broadcast: false });
    await vi.waitFor(() => expect(calls).toEqual(expected));
    // Nothing more arrives later.
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toEqual(expected);
  });

  it('logs a failed reaction with its event name and stops reacting once removed', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { buses, transcription, stop } = setUp(3);
    transcription.hydrateRuntime.mockRejectedValueOnce(new Error('queue closed'));
    buses.auth.publish(AuthEventType.SIGNED_IN, {}, { broadcast: false });
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('[sdk-scheduler] domain:auth-signed-in failed: queue closed'));
    stop();
    buses.auth.publish(AuthEventType.SIGNED_IN, {}, { broadcast: false });
    await new Promise((r) => setTimeout(r, 0));
    expect(transcription.hydrateRuntime).toHaveBeenCalledTimes(1);
  });
});
