// The account's part in a window's start-up: the account client in every
// window; in main-page the session's owner (store, service, operations,
// Google sign-in) and the "auth:*" handlers; in every window the auth read
// model and the session's recovery; in main-page the hooks by which the
// services follow sign-in and sign-out.
import type { FeatureDescriptor } from '../wiring';
import type { AccountClient } from './account-client';
import { createAccountClient, createMainAuth } from './account-ports';
import { AuthCommandProxy, registerAuthHandlers, type AuthCommandPort } from './auth-commands';
import { AuthReadModel } from './auth-read-model';
import type { AuthService } from './auth-service';
import { authSlice, personSlice, type AuthSliceState, type PersonState } from './auth-slices';
import { recoverSession, type AuthRecovery, type AuthSessionPort, type MainSummaryService, type MainTranscriptionService } from './session';
import { startSessionHooks } from './session-hooks';
import { EmailCodeCooldown } from './email-code-cooldown';
import { LoginModalController } from './login-modal';
import { logInfo } from '../native';

declare module '../wiring' {
  interface WindowPorts {
    // The account service's client of this window, from the ports phase on.
    accountClient?: AccountClient;
    // The auth operations: local in main-page, over the bridge elsewhere.
    authCommands?: AuthCommandPort;
    // The window's one sign-in dialog and its e-mail code waits.
    loginModal?: LoginModalController;
    emailCodeCooldown?: EmailCodeCooldown;
    // main-page: the session's owner.
    authService?: AuthService;
    authSessionPort?: AuthSessionPort;
    // main-page's services that follow the session, installed by their features.
    transcriptionService?: MainTranscriptionService;
    summaryService?: MainSummaryService;
  }
  interface StartupContext {
    // From the session phase on.
    authRecovery?: AuthRecovery;
    authReadModel?: AuthReadModel;
    authHandlers?: Record<string, (payload: unknown) => Promise<unknown>>;
  }
  interface WindowState {
    auth: AuthSliceState;
    person: PersonState;
  }
}

export const accountFeature: FeatureDescriptor = {
  name: 'account',
  slices: [authSlice, personSlice],
  steps: {
    ports(ctx) {
      if (!ctx.serviceConfig) throw new Error('account: the service configuration is not loaded');
      const client = createAccountClient(ctx.serviceConfig);
      ctx.ports.accountClient = client;
      ctx.ports.loginModal = new LoginModalController(ctx.buses.auth);
      ctx.ports.emailCodeCooldown = new EmailCodeCooldown();
      if (ctx.isMain) {
        const main = createMainAuth(ctx, client, ctx.serviceConfig);
        ctx.ports.authService = main.service;
        ctx.authHandlers = main.handlers;
      }
      const commands = new AuthCommandProxy(ctx.bridge, ctx.authHandlers);
      ctx.ports.authCommands = commands;
      const readModel = new AuthReadModel(ctx.store, commands);
      ctx.authReadModel = readModel;
      const service = ctx.ports.authService;
      ctx.ports.authSessionPort = service
        ? { restoreSession: async () => (await commands.restoreSession()).data, currentUserId: () => service.currentUserId() }
        : { currentUserId: () => readModel.currentUserId() };
    },
    async handlers(ctx) {
      if (ctx.authHandlers) await registerAuthHandlers(ctx.bridge, ctx.authHandlers, logInfo);
    },
    readModels(ctx) {
      ctx.authReadModel?.start(ctx.buses);
    },
    async session(ctx) {
      ctx.authRecovery = await recoverSession(ctx.isMain, ctx.ports.authSessionPort);
    },
    loads: (ctx) => ctx.authReadModel?.load(),
    automation(ctx) {
      startSessionHooks(ctx.buses, {
        transcription: ctx.ports.transcriptionService,
        summary: ctx.ports.summaryService,
        currentUserId: () => ctx.ports.authSessionPort?.currentUserId(),
      });
    },
  },
};
