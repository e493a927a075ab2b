import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NotificationService, type ShellNotifications } from './notification-service';

// The page's Notification API as a browser gives it, recording what it shows.
function pageApi(permission: NotificationPermission, answer: NotificationPermission = permission) {
  const shown: Array<{ title: string; options: NotificationOptions; api: { onclick: ((e: Event) => void) | null; closed: boolean } }> = [];
  class PageNotification {
    static permission = permission;
    static requestPermission = vi.fn(async () => answer);
    onclick: ((e: Event) => void) | null = null;
    closed = false;
    constructor(title: string, options: NotificationOptions) {
      shown.push({ title, options, api: this });
    }
    close() {
      this.closed = true;
    }
  }
  return { api: PageNotification as unknown as typeof Notification, shown };
}

const shell = (granted: boolean | Error): ShellNotifications & { notified: unknown[] } => {
  const notified: unknown[] = [];
  return {
    notified,
    isPermissionGranted: async () => {
      if (granted instanceof Error) throw granted;
      return granted;
    },
    requestPermission: async () => 'granted',
    notify: async (o) => void notified.push(o),
  };
};

beforeEach(() => vi.spyOn(console, 'warn').mockImplementation(() => {}));
afterEach(() => vi.restoreAllMocks());

describe('the notification service', () => {
  it('inside the shell asks the shell, and falls back to the page when the shell cannot tell', async () => {
    const page = pageApi('denied');
    expect(await new NotificationService({ inShell: () => true, shell: shell(true), page: () => page.api }).isPermissionGranted()).toBe(true);
    expect(await new NotificationService({ inShell: () => true, shell: shell(false), page: () => page.api }).requestPermission()).toBe(false);
    const unknown = new NotificationService({ inShell: () => true, shell: shell(new Error('bus gone')), page: () => pageApi('granted').api });
    expect(await unknown.isPermissionGranted()).toBe(true);
    expect(console.warn).toHaveBeenCalledWith('[notification] native permission check failed: bus gone');
  });

  it('shows through the shell with the data as extra, and never raises', async () => {
    const s = shell(true);
    const service = new NotificationService({ inShell: () => true, shell: s, page: () => undefined });
    expect(await service.show({ title: 'T', body: 'B' })).toBe(true);
    expect(s.notified).toEqual([{ autoCancel: true, body: 'B', extra: {}, title: 'T' }]);
    s.notify = async () => {
      throw new Error('no daemon');
    };
    expect(await service.show({ title: 'T', body: 'B' })).toBe(false);
    expect(console.warn).toHaveBeenCalledWith('[notification] show failed: no daemon');
  });

  it('outside the shell uses the page\u2019s notifications; a click closes it and calls back', async () => {
    const page = pageApi('granted');
    const clicked = vi.fn();
    const service = new NotificationService({ inShell: () => false, shell: shell(false), page: () => page.api });
    expect(await service.show({ title: 'T', body: 'B', data: { fileId: 3 }, onClick: clicked })).toBe(true);
    const event = new Event('click', { cancelable: true });
    page.shown[0]!.api.onclick!(event);
    expect([event.defaultPrevented, page.shown[0]!.api.closed, clicked.mock.calls.length]).toEqual([true, true, 1]);
    expect(page.shown[0]!.options).toEqual({ body: 'B', data: { fileId: 3 } });
  });

  it.each([
    ['no facility at all', undefined, false],
    ['a page that was denied', 'denied', false],
    ['a page that grants', 'default', true],
  ] as const)('asks for permission with %s', async (_n, permission, expected) => {
    const page = permission ? pageApi(permission, 'granted') : undefined;
    if (page) page.api.requestPermission = vi.fn(async () => {
      (page.api as { permission: string }).permission = 'granted';
      return 'granted' as NotificationPermission;
    });
    const service = new NotificationService({ inShell: () => false, shell: shell(false), page: () => page?.api });
    expect(await service.requestPermission()).toBe(expected);
  });
});
