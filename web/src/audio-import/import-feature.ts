// The audio import's part in a window: in main-page the import service and
// the home page's entry into it; in every window the "importReadModel"
// slice, cleared at start and kept by the import events.
import { readSummarySettings, readTranscriptionSettings } from '../settings';
import { interfaceBasedLanguage } from '../transcription';
import { languageSettingOfState, localeText, type FeatureDescriptor, type StartupContext } from '../wiring';
import { nativeFileMetadata } from './file-metadata';
import { ImportEventType } from './import-events';
import { ImportEntry } from './import-entry';
import type { ImportFlowDeps, ImportSummaryPort } from './import-flow';
import { ImportService } from './import-service';
import { importActions, importSlice, type ImportReadModelState } from './import-slice';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';

declare module '../wiring' {
  interface WindowPorts {
    importService?: ImportService;
    // main-page: "Import File" and the files dropped on the window.
    importEntry?: ImportEntry;
    // The summary domain's narrow side for imports, installed by it.
    importSummaryPort?: ImportSummaryPort;
  }
  interface WindowState {
    importReadModel: ImportReadModelState;
  }
}

export const IMPORT_LOCALES = { en, zh, ja };

function flowDeps(ctx: StartupContext, service: ImportService): ImportFlowDeps | undefined {
  const files = ctx.ports.fileCommandPort;
  if (!files) return undefined;
  const lang = () => languageSettingOfState(ctx.store.getState());
  return {
    service,
    fileCommandPort: files,
    ...(ctx.ports.transcriptionCommandPort ? { transcription: ctx.ports.transcriptionCommandPort } : {}),
    ...(ctx.ports.importSummaryPort ? { summary: ctx.ports.importSummaryPort } : {}),
    transcriptionSettings: () => ctx.ports.transcriptionSettings?.getSnapshot() ?? readTranscriptionSettings(),
    summarySettings: readSummarySettings,
    languageSetting: lang,
    effectiveInterfaceLanguage: () => interfaceBasedLanguage(lang()),
  };
}

export const importFeature: FeatureDescriptor = {
  name: 'audioImport',
  slices: [importSlice],
  locales: IMPORT_LOCALES,
  steps: {
    services(ctx) {
      const service = new ImportService({ bus: ctx.buses.import, metadata: nativeFileMetadata });
      ctx.ports.importService = service;
      ctx.ports.importEntry = new ImportEntry({
        flow: () => flowDeps(ctx, service),
        filterName: () => localeText(IMPORT_LOCALES, languageSettingOfState(ctx.store.getState()), 'importFilterName'),
        dialogTitle: () => localeText(IMPORT_LOCALES, languageSettingOfState(ctx.store.getState()), 'importFile'),
      });
    },
    readModels(ctx) {
      ctx.store.dispatch(importActions.importStateCleared());
      for (const type of Object.values(ImportEventType))
        ctx.buses.import.subscribe(type, (e) => void ctx.store.dispatch(importActions.importTaskChanged(e.payload)));
    },
  },
};
