// The account service's cloud work: the transcription adapter and the cloud
// steps of the transcription service, and the summary adapter.
export {
  createCloudTranscriptionApi,
  DEFAULT_CLOUD_LANGUAGE,
  readSubmitReply,
  UPLOAD_CONNECT_TIMEOUT_MS,
  type CloudTranscriptionApi,
  type CloudTranscriptionApiDeps,
  type PollAnswer,
  type SubmitAnswer,
  type SubmitInput,
} from './cloud-transcription-api';
export {
  ADAPTER_MISSING,
  CloudTranscriptionSteps,
  POLL_DELAY_MS,
  READ_RETRY_DELAYS_MS,
  systemClock,
  type AcceptAnswer,
  type AuthRecoveryView,
  type CloudClock,
  type CloudFile,
  type CloudTask,
  type CloudTaskHost,
  type CloudTaskParams,
  type CloudTaskStatus,
} from './cloud-task-steps';
export { boundaryOf, byteFingerprint, mimeTypeOf, multipartBody, uploadFileName, type CloudUpload } from './cloud-upload';
export {
  createCloudSummaryAdapter,
  MISSING_OUTPUT_TEXT,
  requestIntelligentSummary,
  summaryLogLine,
  type CloudSummaryAdapter,
  type CloudSummaryDeps,
  type GenerateAnswer,
  type GenerateInput,
  type SummaryTraceName,
} from './cloud-summary';
export { cloudFeature } from './cloud-feature';
export { normalizeSegments, type CloudSegment } from './segments';
