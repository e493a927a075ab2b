// The export's part in a window: its service over the library's file port,
// the transcription port and the summary source the summary feature puts in
// place, the window shell's save dialog and writes, the footer's website
// from the service settings, and the usage event of a completed export.
import { appDataExists, copyAppDataFileTo, logInfo, logWarn, saveDialog, writeFileAt } from '../native';
import type { FeatureDescriptor, StartupContext } from '../wiring';
import { createExportService, type ExportService, type ExportSources, type ExportTranscript } from './export-service';
import { exportWebsiteOf } from './footer';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';

declare module '../wiring' {
  interface WindowPorts {
    exportService?: ExportService;
    // Filled by the summary feature; without it no summary can be exported.
    exportSummarySource?: Pick<ExportSources, 'loadSummaryMarkdown'>;
  }
}

function createService(ctx: StartupContext): ExportService {
  const { ports } = ctx;
  return createExportService({
    sources: {
      loadFileMeta: async (fileId) => ports.fileCommandPort?.loadFileMeta(fileId),
      loadTranscript: async (fileId): Promise<ExportTranscript | undefined> => {
        const transcript = await ports.transcriptionCommandPort?.hydrateFile(fileId);
        return transcript && { segments: transcript.segments, speakerAliases: transcript.speakerAliases };
      },
      loadSummaryMarkdown: async (fileId) => ports.exportSummarySource?.loadSummaryMarkdown(fileId),
    },
    platform: {
      saveDialog: (options) => saveDialog(options),
      writeFile: async (path, bytes) => void (await writeFileAt(path, bytes)),
      copyAppDataFile: async (from, to) => void (await copyAppDataFileTo(from, to)),
      appDataFileExists: (path) => appDataExists(path),
    },
    website: exportWebsiteOf(ctx.serviceConfig?.links),
    logCompleted: (p) =>
      ports.usageReports
        ? ports.usageReports.exportCompleted({ exportType: p.export_type, exportFormat: p.export_format })
        : logInfo(`[analytics] export_completed export_type=${p.export_type} export_format=${p.export_format}`),
    logFailed: logWarn,
  });
}

export const exportFeature: FeatureDescriptor = {
  name: 'export',
  locales: { en, zh, ja },
  steps: {
    ports(ctx) {
      ctx.ports.exportService = createService(ctx);
    },
  },
};
