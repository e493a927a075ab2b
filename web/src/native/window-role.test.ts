import { afterEach, describe, expect, it } from 'vitest';
import { getWindowLabel, getWindowRole, isMainWindow } from './window-role';

afterEach(() => {
  delete window.__KARVO_INTERNALS__;
  window.location.hash = '';
});

describe('window role', () => {
  it.each([
    ['main-page', 'main'],
    ['setting-main-page', 'setting'],
    ['meeting-recorder-window', 'meetingRecorder'],
    ['other', 'unknown'],
  ])('takes the shell label %s as role %s', (label, role) => {
    window.__KARVO_INTERNALS__ = { invoke: async () => null, listen: () => () => {}, label };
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
