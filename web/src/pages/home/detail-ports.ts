// The other domains' sides that the home and detail pages call: the guide
// service's steps, the sign-in dialog, the summary port and the summarise
// flow over the window's ports.
import { readSummarySettings } from '../../settings';
import { summarizeFile, type SummaryCommandPort, type SummarizeReply } from '../../summary';
import type { WindowPorts } from '../../wiring';

export function guideActionsOf(ports: WindowPorts) {
  const guide = ports.guidePresetPort;
  if (!guide) return undefined;
  return {
    markHomeGuideClicked: (fileId: number) => guide.markHomeGuideClicked(fileId),
    markSummaryTabClicked: (fileId: number) => guide.markSummaryTabClicked(fileId),
    startPresetTranscript: (fileId: number) =>
      guide.startPresetTranscript({ fileId, fileCommandPort: ports.fileCommandPort, transcriptionCommandPort: ports.transcriptionCommandPort }),
    startPresetSummary: (fileId: number) => guide.startPresetSummary({ fileId, fileCommandPort: ports.fileCommandPort, summaryCommandPort: ports.summaryCommandPort }),
  };
}

export const loginModalOf = (ports: WindowPorts) => ports.loginModal;

export const summaryTabPortOf = (ports: WindowPorts): SummaryCommandPort | undefined => ports.summaryCommandPort;

export interface SummaryStartInput {
  fileId: number;
  mode: 'local' | 'cloud';
  selectedTemplateId: number;
  triggerSource: string;
}

/** Starts a summary with the tab's choice through the summarise flow. */
export function summaryStarterOf(ports: WindowPorts, interfaceLanguage: () => string) {
  const { transcriptionCommandPort: transcription, fileCommandPort: files, summaryCommandPort: summary } = ports;
  if (!transcription || !files || !summary) return undefined;
  return (input: SummaryStartInput): Promise<SummarizeReply> =>
    summarizeFile(
      { transcription, files, summary, settings: readSummarySettings, interfaceLanguage },
      { fileId: input.fileId, mode: input.mode, selectedTemplateId: input.selectedTemplateId, triggerSource: input.triggerSource as never },
    );
}
