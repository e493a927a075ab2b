// Every window's view of the session: on each auth event newer than the
// last one seen it reloads the session view and the identities (from the
// local service in main-page, from main-page elsewhere) into the store.
import type { DomainBuses } from '../events';
import { errorText, logWarn } from '../native';
import type { WindowStore } from '../wiring';
import { AuthEventType } from './auth-events';
import type { AuthCommandPort } from './auth-commands';
import { sessionCleared, sessionLoaded } from './auth-slices';

const RELOADING = [
  AuthEventType.SIGNED_IN,
  AuthEventType.SESSION_RESTORED,
  AuthEventType.IDENTITIES_CHANGED,
  AuthEventType.PROFILE_CHANGED,
] as const;
const CLEARING = [AuthEventType.LOGGED_OUT, AuthEventType.DELETED] as const;

export class AuthReadModel {
  private lastVersion = 0;
  private userId: number | undefined;

  constructor(
    private readonly store: WindowStore,
    private readonly commands: AuthCommandPort,
  ) {}

  currentUserId(): number | undefined {
    return this.userId;
  }

  async load(): Promise<void> {
    const session = await this.commands.getSessionView();
    if (!session) {
      this.userId = undefined;
      this.store.dispatch(sessionCleared());
      return;
    }
    const identities = await this.commands.listIdentities();
    this.userId = session.userId;
    this.store.dispatch(sessionLoaded({ session, identities }));
  }

  start(buses: DomainBuses): () => void {
    const newer = (version: number) => {
      if (version <= this.lastVersion) return false;
      this.lastVersion = version;
      return true;
    };
    const stops = [
      ...RELOADING.map((type) =>
        buses.auth.subscribe(type, (e) => {
          if (newer(e.version)) this.load().catch((err) => logWarn('[auth-read-model] reload failed: ' + errorText(err)));
        }),
      ),
      ...CLEARING.map((type) =>
        buses.auth.subscribe(type, (e) => {
          if (!newer(e.version)) return;
          this.userId = undefined;
          this.store.dispatch(sessionCleared());
        }),
      ),
    ];
    void buses.auth.startMirror().catch((e) => logWarn('[auth-read-model] mirror failed: ' + errorText(e)));
    return () => stops.forEach((s) => s());
  }
}
