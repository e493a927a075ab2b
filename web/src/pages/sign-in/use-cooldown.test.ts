import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EmailCodeCooldown } from '../../account';
import { useCooldown } from './use-cooldown';

beforeEach(() => vi.useFakeTimers({ now: new Date('2025-03-01T10:00:00Z') }));
afterEach(() => vi.useRealTimers());

describe('the e-mail code wait as the dialogs count it down', () => {
  it('counts each scene and address apart, once a second, down to none', () => {
    const cooldown = new EmailCodeCooldown();
    const signIn = renderHook(() => useCooldown(cooldown, 'sign_in', 'Ana@Example.test'));
    const other = renderHook(() => useCooldown(cooldown, 'sign_in', 'bo@example.test'));
    const bind = renderHook(() => useCooldown(cooldown, 'bind', 'ana@example.test'));
    expect(signIn.result.current).toEqual({ remainingSeconds: 0, isInCooldown: false });

    act(() => cooldown.started('sign_in', ' ana@example.test'));
    expect(signIn.result.current).toEqual({ remainingSeconds: 60, isInCooldown: true });
    act(() => void vi.advanceTimersByTime(1000));
    expect(signIn.result.current.remainingSeconds).toBe(59);
    // Another address, and the same address in another scene, may ask at once.
    expect(other.result.current.isInCooldown).toBe(false);
    expect(bind.result.current.isInCooldown).toBe(false);

    act(() => cooldown.started('sign_in', 'bo@example.test'));
    act(() => void vi.advanceTimersByTime(30_000));
    expect(signIn.result.current.remainingSeconds).toBe(29);
    expect(other.result.current.remainingSeconds).toBe(30);
    act(() => void vi.advanceTimersByTime(29_000));
    expect(signIn.result.current).toEqual({ remainingSeconds: 0, isInCooldown: false });
    expect(other.result.current.remainingSeconds).toBe(1);
    // Nothing ticks once the wait is over.
    const ticks = vi.getTimerCount();
    act(() => void vi.advanceTimersByTime(5_000));
    expect(vi.getTimerCount()).toBeLessThanOrEqual(ticks);
    expect(other.result.current.isInCooldown).toBe(false);
  });

  it('follows the address typed: a new address starts without a wait', () => {
    const cooldown = new EmailCodeCooldown();
    act(() => cooldown.started('preview', 'ana@example.test'));
    const view = renderHook(({ email }) => useCooldown(cooldown, 'preview', email), { initialProps: { email: 'ana@example.test' } });
    expect(view.result.current.remainingSeconds).toBe(60);
    view.rerender({ email: 'ana@example.tes' });
    expect(view.result.current.isInCooldown).toBe(false);
  });
});
