// The account's part in a window's start-up: the session's recovery in
// every window and, in main-page, the hooks by which the services follow
// sign-in and sign-out.
import type { FeatureDescriptor } from '../wiring';
import { recoverSession, type AuthRecovery, type AuthSessionPort, type MainSummaryService, type MainTranscriptionService } from './session';
import { startSessionHooks } from './session-hooks';

declare module '../wiring' {
  interface WindowPorts {
    authSessionPort?: AuthSessionPort;
    // main-page's services that follow the session, installed by their features.
    transcriptionService?: MainTranscriptionService;
    summaryService?: MainSummaryService;
  }
  interface StartupContext {
    // From the session phase on.
    authRecovery?: AuthRecovery;
  }
}

export const accountFeature: FeatureDescriptor = {
  name: 'account',
  steps: {
    async session(ctx) {
      ctx.authRecovery = await recoverSession(ctx.isMain, ctx.ports.authSessionPort);
    },
    automation(ctx) {
      startSessionHooks(ctx.buses, {
        transcription: ctx.ports.transcriptionService,
        summary: ctx.ports.summaryService,
        currentUserId: () => ctx.ports.authSessionPort?.currentUserId(),
      });
    },
  },
};
