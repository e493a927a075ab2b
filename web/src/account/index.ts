// The account: its descriptor, the account service's client with its
// errors and cipher, the auth domain's events and the session as start-up
// and the services that follow it see it.
export { accountFeature } from './account-feature';
export {
  AccountClient,
  CONNECT_TIMEOUT_MS,
  appVersionCode,
  userAgentOf,
  type AccountClientDeps,
  type AccountLog,
  type AuthContext,
  type Endpoint,
  type NonceRequest,
  type PostOptions,
  type TokenSource,
} from './account-client';
export { nativeAccountLog } from './account-ports';
export { isSuccessStatus, nativeHttp, replyText, type HttpPort, type HttpReply } from './account-http';
export {
  ACCESS_TOKEN_EXPIRED,
  ApiResponseError,
  ERROR_CODE_MESSAGES,
  UNKNOWN_ERROR,
  apiResponseError,
  failureOf,
  isApiResponseError,
  makeApiError,
  type ApiError,
  type ApiResult,
} from './api-error';
export { bytesToHex, decryptAccountMessage, encryptAccountMessage, hexToBytes, makeNonce } from './cipher';
export { AccountOperations, EMAIL_CODE_SCENES, findUserName, type EmailCodeScene } from './account-operations';
export { AuthCommandProxy, AuthRequest, type AuthCommandPort, type CommandReply } from './auth-commands';
export { AuthService, AUTH_SESSION_REQUIRED, NO_PRIMARY_EMAIL, RESTORE_DEADLINE_MS, type RequiredSession } from './auth-service';
export { authSlice, personSlice, type AuthSliceState, type PersonState } from './auth-slices';
export type { AccountCredential, AuthState, AuthStatus, EmailCredential, GoogleCredential, Identity, IdentityProvider, Session } from './auth-types';
export { EMAIL_CODE_COOLDOWN_MS, EmailCodeCooldown, isEmailAddress } from './email-code-cooldown';
export {
  LoginModalController,
  type LoginModalOpenOptions,
  type SummaryContinuation,
  type TranscriptionContinuation,
} from './login-modal';
export { accountViewOf, maskEmail, type AccountIdentityView, type AccountView } from './account-view';
export { deviceIdentity, type DeviceIdentity } from './device-identity';
export { GoogleOAuthError, GoogleSignIn, codeChallengeOf, idTokenClaims, type GoogleOAuthErrorCode } from './google-sign-in';
export { SecretSessionStore, STORE_UNAVAILABLE, type SessionRecordStore, type StoredSession } from './session-store';
export { AuthEventType, type AuthEventDetail, type AuthEventPayloads, type SessionChanged } from './auth-events';
export type { AuthRecovery, AuthSessionPort, MainSummaryService, MainTranscriptionService } from './session';
