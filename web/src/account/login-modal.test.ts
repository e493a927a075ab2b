import { describe, expect, it } from 'vitest';
import { createDomainBuses } from '../events';
import { MemoryWindows } from '../native/testing/memory-windows';
import { AuthEventType } from './auth-events';
import { LoginModalController } from './login-modal';

function controller() {
  const bus = createDomainBuses(new MemoryWindows().transport('main-page')).auth;
  const seen: string[] = [];
  const modal = new LoginModalController(bus);
  modal.follow({ opened: () => seen.push('open'), closed: () => seen.push('close') });
  return { modal, seen, bus };
}

const summary = (fileId: number) => ({ fileId, mode: 'cloud', selectedTemplateId: 3, triggerSource: 'manual' });

describe('the login modal controller', () => {
  it('opened again with new continuations keeps only the last ones', () => {
    const { modal, seen } = controller();
    modal.open({ summaryContinuation: summary(1), transcriptionContinuation: { fileId: 1, triggerSource: 'manual' } });
    modal.open({ summaryContinuation: summary(2) });
    expect(seen).toEqual(['open', 'open']);
    expect(modal.consumePendingSummaryContinuation()).toEqual(summary(2));
    // The second opening had none: the first one's slot was cleared.
    expect(modal.consumePendingTranscriptionContinuation()).toBeUndefined();
    expect(modal.consumePendingSummaryContinuation()).toBeUndefined();
  });

  it('closed by its own button drops both continuations', () => {
    const { modal, seen } = controller();
    modal.open({ summaryContinuation: summary(1), transcriptionContinuation: { fileId: 4 } });
    modal.dismiss();
    expect(seen).toEqual(['open', 'close']);
    expect(modal.consumePendingSummaryContinuation()).toBeUndefined();
    expect(modal.consumePendingTranscriptionContinuation()).toBeUndefined();
  });

  it('a sign-in closes, runs the opener\u2019s callback once and drops only the summary continuation', () => {
    const { modal, seen } = controller();
    const calls: Array<unknown> = [];
    modal.open({
      summaryContinuation: summary(1),
      transcriptionContinuation: { fileId: 4 },
      // The callback still finds the summary continuation.
      onSignedIn: () => calls.push(modal.consumePendingSummaryContinuation() ?? 'none'),
    });
    modal.signedIn();
    modal.signedIn();
    expect(calls).toEqual([summary(1)]);
    expect(seen).toEqual(['open', 'close', 'close']);
    expect(modal.consumePendingSummaryContinuation()).toBeUndefined();
    expect(modal.consumePendingTranscriptionContinuation()).toEqual({ fileId: 4 });
  });

  it('keeps its requests in the window: they are not mirrored', () => {
    const windows = new MemoryWindows();
    const main = createDomainBuses(windows.transport('main-page'));
    const setting = createDomainBuses(windows.transport('setting-main-page'));
    const elsewhere: string[] = [];
    setting.auth.subscribe(AuthEventType.LOGIN_MODAL_OPEN_REQUESTED, () => elsewhere.push('open'));
    new LoginModalController(main.auth).open();
    expect(elsewhere).toEqual([]);
  });
});
