// The client automation: its descriptor, the event by which the recorder
// hands over a finished meeting recording, the failure facts the pages
// report and show, the notification service and the guide's sample.
export { automationFeature, createNotificationService } from './automation-feature';
export { MeetingRecordingEventType, type MeetingRecordingCompleted } from './meeting-recording-events';
export { AiFailureFacts, newFactId, type FailureFact, type FailureKind, type FailureSource } from './failure-facts';
export { NotificationService, type AppNotification } from './notification-service';
export { GuidePresetService, type EnsureReply, type GuidePresetAssets } from './guide-preset-service';
export { ClientAutomation, type AutomationRuntime } from './client-automation';
