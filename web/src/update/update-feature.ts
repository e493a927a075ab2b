// The update flow's part in main-page's start-up: the checks start once the
// window runs, where the native updater exists.
import { userAgentOf } from '../account';
import { buildInfo } from '../config';
import { Update, checkAppUpdate, isNativeShell, logError, logInfo, logWarn } from '../native';
import { getRequestLanguage } from '../settings';
import type { FeatureDescriptor } from '../wiring';
import { AppUpdateFlow, type PendingUpdate } from './app-update';

declare module '../wiring' {
  interface WindowPorts {
    // main-page: the state behind the update banner.
    appUpdate?: AppUpdateFlow;
  }
}

export const updateFeature: FeatureDescriptor = {
  name: 'update',
  steps: {
    automation(ctx) {
      const client = ctx.ports.accountClient;
      if (!isNativeShell() || !client) return;
      const flow = new AppUpdateFlow({
        async check(input) {
          const metadata = await checkAppUpdate(input);
          return metadata ? (new Update({ ...metadata, date: metadata.date ?? null, body: metadata.body ?? null, rawJson: {} }) as PendingUpdate) : null;
        },
        baseUrl: () => client.currentServerBaseUrl(),
        acceptLanguage: () => getRequestLanguage().acceptLanguage,
        userAgent: userAgentOf(buildInfo().appVersion),
        now: () => Date.now(),
        log: { info: logInfo, warn: logWarn, error: logError },
      });
      ctx.ports.appUpdate = flow;
      flow.startAppUpdateChecks(window, document);
    },
  },
};
