// The account: its descriptor, the auth domain's events and the session as
// start-up and the services that follow it see it.
export { accountFeature } from './account-feature';
export { AuthEventType, type AuthEventDetail, type AuthEventPayloads, type SessionChanged } from './auth-events';
export type { AuthRecovery, AuthSessionPort, MainSummaryService, MainTranscriptionService } from './session';
