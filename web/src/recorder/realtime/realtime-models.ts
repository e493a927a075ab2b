// What live transcription needs of the on-device models: the downloaded
// ones, the files of one, and whether a file is there.
import { absolutePathExists, getTranscriptionModelFileState, getTranscriptionRuntimeResources } from '../../native';
import type { TranscriptionCommandPort } from '../../transcription';

export interface RealtimeModelFiles {
  whisperModelPath?: string;
  vadModelPath?: string;
}

export interface RealtimeModelSource {
  downloadedModelIds(effectiveInterfaceLanguage: string): Promise<string[]>;
  modelFiles(modelId: string): Promise<RealtimeModelFiles>;
  exists(absolutePath: string): Promise<boolean>;
}

const text = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v : undefined);

/** Over the transcription port (the downloaded models) and the native
 *  model commands (their files, the runtime's VAD model). */
export function nativeRealtimeModels(transcription: () => TranscriptionCommandPort | undefined): RealtimeModelSource {
  return {
    async downloadedModelIds(effectiveInterfaceLanguage) {
      const port = transcription();
      if (!port) return [];
      const capabilities = await port.listCapabilities({ effectiveInterfaceLanguage });
      return capabilities.local.models.map((m) => m.id);
    },
    async modelFiles(modelId) {
      const [state, resources] = await Promise.all([getTranscriptionModelFileState(modelId), getTranscriptionRuntimeResources()]);
      const whisper = state?.downloaded === true ? text(state.absoluteWhisperModelPath) : undefined;
      const vad = text(resources?.vadModelPath);
      return { ...(whisper ? { whisperModelPath: whisper } : {}), ...(vad ? { vadModelPath: vad } : {}) };
    },
    exists: absolutePathExists,
  };
}
