import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from './testing/fake-shell';
import { getWindowLabel, getWindowRole, isMainWindow } from './window-role';

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.remove();
  window.location.hash = '';
});

describe('window role', () => {
  it.each([
    ['main-page', 'main'],
    ['setting-main-page', 'setting'],
    ['meeting-recorder-window', 'meetingRecorder'],
    ['other', 'unknown'],
  ])('takes the shell label %s as role %s', (label, role) => {
    shell = installFakeShell({ label });
    window.location.hash = '#/setting';
    expect(getWindowRole()).toBe(role);
    expect(isMainWindow()).toBe(role === 'main');
  });

  it.each([
    ['', 'main-page'],
    ['#/', 'main-page'],
    ['#/home/detail/3', 'main-page'],
    ['#/setting', 'setting-main-page'],
    ['#/setting/about?focus=x', 'setting-main-page'],
    ['#/meeting-recorder', 'meeting-recorder-window'],
  ])('outside the shell reads the fragment %s as %s', (hash, label) => {
    window.location.hash = hash;
    expect(getWindowLabel()).toBe(label);
  });

  it('reads the label anew on every call', () => {
    window.location.hash = '#/setting';
    expect(isMainWindow()).toBe(false);
    window.location.hash = '#/home';
    expect(isMainWindow()).toBe(true);
  });
});
