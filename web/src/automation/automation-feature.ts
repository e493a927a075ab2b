// The automation's part in a window: the failure facts and their toasts,
// and the guide's sample service in every window; in main-page the sample
// added at start-up (a failure is logged and start-up goes on) and the
// client automation for the rest of the window's life.
import { readAudioDuration } from '../files';
import {
  errorText,
  isNativeShell,
  isNotificationPermissionGranted,
  logWarn,
  requestNotificationPermission,
  setWindowFocus,
  showNotification,
  showWindow,
} from '../native';
import { ROUTE_HOME_DETAIL } from '../navigation';
import { selectLanguageType } from '../preferences';
import { readSummarySettings, readTranscriptionSettings } from '../settings';
import { interfaceLanguageOf } from '../summary';
import { toleratedStep, type FeatureDescriptor, type StartupContext } from '../wiring';
import { ClientAutomation } from './client-automation';
import { AiFailureFacts } from './failure-facts';
import { FailureToastHost } from './failure-toast-host';
import { bundledGuidePresetAssets } from './guide-preset-assets';
import { GuidePresetService } from './guide-preset-service';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';
import { NotificationService } from './notification-service';
import { automationTexts } from './texts';

declare module '../wiring' {
  interface WindowPorts {
    aiFailureFacts?: AiFailureFacts;
    guidePresetPort?: GuidePresetService;
    notificationService?: NotificationService;
  }
  interface StartupContext {
    clientAutomation?: ClientAutomation;
  }
}

export const createNotificationService = () =>
  new NotificationService({
    inShell: isNativeShell,
    shell: { isPermissionGranted: isNotificationPermissionGranted, requestPermission: requestNotificationPermission, notify: showNotification },
  });

/** Brings the main window forward and opens the file's detail page. */
async function openFile(ctx: StartupContext, fileId: number): Promise<void> {
  try {
    await showWindow();
    await setWindowFocus();
  } catch (e) {
    logWarn('[notification] focus window failed: ' + errorText(e));
  }
  window.focus();
  try {
    const file = await ctx.ports.fileCommandPort?.loadFileMeta(fileId);
    if (file) window.location.hash = `#${ROUTE_HOME_DETAIL}/${fileId}`;
  } catch (e) {
    logWarn('[notification] load file before route failed: ' + errorText(e));
  }
}

function startAutomation(ctx: StartupContext): void {
  const { fileCommandPort, transcriptionCommandPort, summaryCommandPort, aiFailureFacts, notificationService } = ctx.ports;
  if (!fileCommandPort || !transcriptionCommandPort || !summaryCommandPort || !aiFailureFacts || !notificationService)
    throw new Error('automation: the window lacks the file, transcription or summary port');
  ctx.clientAutomation = new ClientAutomation({
    buses: ctx.buses,
    files: fileCommandPort,
    transcription: transcriptionCommandPort,
    summary: summaryCommandPort,
    summarySettings: readSummarySettings,
    transcriptionSettings: readTranscriptionSettings,
    languageSetting: () => selectLanguageType(ctx.store.getState()),
    interfaceLanguage: interfaceLanguageOf(ctx),
    texts: automationTexts,
    notifications: notificationService,
    facts: aiFailureFacts,
    openFile: (fileId) => openFile(ctx, fileId),
  });
  ctx.clientAutomation.start();
}

export const automationFeature: FeatureDescriptor = {
  name: 'automation',
  locales: { en, zh, ja },
  hosts: [FailureToastHost],
  steps: {
    ports(ctx) {
      ctx.ports.aiFailureFacts = new AiFailureFacts();
      ctx.ports.notificationService = createNotificationService();
      ctx.ports.guidePresetPort = new GuidePresetService({
        assets: bundledGuidePresetAssets,
        files: () => ctx.ports.fileCommandPort,
        transcription: () => ctx.ports.transcriptionCommandPort,
        summary: () => ctx.ports.summaryCommandPort,
        readDuration: readAudioDuration,
      });
    },
    // After the summary service's: the sample comes before the handlers.
    services: toleratedStep('[guide-preset] ensurePresetFile', async (ctx) => void (await ctx.ports.guidePresetPort!.ensurePresetFile())),
    automation: startAutomation,
  },
};
