// System notifications: the window shell's notification service inside the
// program, the page's own Notification API in a plain browser.
//
// Guaranteed: no operation throws; a failure is logged and answers false.
import { errorText, logWarn } from '../native';

export interface ShellNotifications {
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<string>;
  notify(options: { autoCancel: boolean; body: string; extra: unknown; title: string }): Promise<unknown>;
}

export interface AppNotification {
  title: string;
  body: string;
  data?: Record<string, unknown>;
  onClick?: () => void;
}

export interface NotificationDeps {
  inShell: () => boolean;
  shell: ShellNotifications;
  // The page's facility; absent where the page has none.
  page?: () => typeof Notification | undefined;
}

const pageNotification = () => (typeof Notification === 'undefined' ? undefined : Notification);

export class NotificationService {
  constructor(private readonly deps: NotificationDeps) {}

  private page() {
    return (this.deps.page ?? pageNotification)();
  }

  isSupported(): boolean {
    return this.deps.inShell() || this.page() !== undefined;
  }

  /** The shell's answer inside it; the page's permission outside it or
   *  when the shell could not tell. */
  async isPermissionGranted(): Promise<boolean> {
    const native = await this.shellAnswer();
    if (native !== undefined) return native;
    return this.page()?.permission === 'granted';
  }

  private async shellAnswer(): Promise<boolean | undefined> {
    if (!this.deps.inShell()) return undefined;
    try {
      return await this.deps.shell.isPermissionGranted();
    } catch (e) {
      logWarn('[notification] native permission check failed: ' + errorText(e));
      return undefined;
    }
  }

  async requestPermission(): Promise<boolean> {
    if (!this.isSupported()) return false;
    if ((await this.shellAnswer()) === false) return false;
    const page = this.page();
    if (!this.deps.inShell() && page?.permission === 'denied') return false;
    try {
      const answer = this.deps.inShell() ? await this.deps.shell.requestPermission() : await page!.requestPermission();
      return answer === 'granted' && (await this.isPermissionGranted());
    } catch (e) {
      logWarn('[notification] permission request failed: ' + errorText(e));
      return false;
    }
  }

  async show(n: AppNotification): Promise<boolean> {
    try {
      if (!(await this.isPermissionGranted())) return false;
      if (this.deps.inShell()) {
        // The shell does not hand clicks back to the page.
        await this.deps.shell.notify({ autoCancel: true, body: n.body, extra: n.data ?? {}, title: n.title });
        return true;
      }
      const Page = this.page();
      if (!Page) return false;
      const shown = new Page(n.title, { body: n.body, data: n.data ?? {} });
      shown.onclick = (event) => {
        event.preventDefault();
        shown.close();
        n.onClick?.();
      };
      return true;
    } catch (e) {
      logWarn('[notification] show failed: ' + errorText(e));
      return false;
    }
  }
}
