// The window's account objects, made once per window: the client from the
// service configuration (the build's version for the User-Agent, the
// shell's for the sign-in fields) and, in main-page, the session's owner.
import { buildInfo, type ServiceConfig } from '../config';
import { appVersion, isNativeShell, logDebug, logInfo, logWarn } from '../native';
import { getRequestLanguage } from '../settings';
import type { StartupContext } from '../wiring';
import { AccountClient, userAgentOf, type AccountLog } from './account-client';
import { nativeHttp } from './account-http';
import { AccountOperations } from './account-operations';
import { localAuthHandlers } from './auth-commands';
import { AuthService } from './auth-service';
import { deviceIdentity } from './device-identity';
import { GoogleSignIn } from './google-sign-in';
import { SecretSessionStore } from './session-store';

export const nativeAccountLog: AccountLog = { info: logInfo, warn: logWarn, debug: logDebug };

export function createAccountClient(config: ServiceConfig): AccountClient {
  return new AccountClient({
    config,
    buildVersion: buildInfo().appVersion,
    shellVersion: async () => (isNativeShell() ? appVersion() : ''),
  });
}

export function createMainAuth(ctx: StartupContext, client: AccountClient, config: ServiceConfig) {
  const log = nativeAccountLog;
  const currentBaseUrl = () => client.currentServerBaseUrl();
  const store = new SecretSessionStore({
    currentBaseUrl: () => {
      try {
        return currentBaseUrl();
      } catch {
        return undefined;
      }
    },
    warn: log.warn,
  });
  const service = new AuthService({
    client,
    store,
    bus: ctx.buses.auth,
    device: deviceIdentity(),
    acceptLanguage: () => getRequestLanguage().acceptLanguage,
    log,
  });
  const operations = new AccountOperations({ client, auth: service, files: () => ctx.ports.fileCommandPort, log });
  const google = new GoogleSignIn({ config: () => config, http: nativeHttp, userAgent: userAgentOf(buildInfo().appVersion), log });
  return { service, operations, google, handlers: localAuthHandlers(service, operations, google, currentBaseUrl) };
}
