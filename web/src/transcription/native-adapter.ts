// The on-device engine as the transcription service uses it: one full
// cycle per file (initialise with the task's model and language, process,
// finalise whatever happened) and the engine's reply turned into segments.
//
// Guaranteed: "vantor_finalize" follows every attempted "vantor_init", and
// its failure never replaces the first error; the engine is given only a
// path under the application data folder's "audio" with plain components.
// Not guaranteed: that stop() ends a run at once (the engine answers it
// with a "stopped" reply when it notices).
import { resolveAudioPath } from '../files';
import {
  errorText,
  getTranscriptionRuntimeResources,
  logError,
  logInfo,
  vantorFinalize,
  vantorInit,
  vantorProcess,
  vantorStop,
  type InitConfig,
} from '../native';
import { parseEngineSegments } from './engine-json';
import type { LocalModelService } from './local-model-service';
import { detectEnginePlatform, type EnginePlatform } from './platform';
import type { Segment } from './segments';

export class NativeTranscriptionStoppedError extends Error {
  constructor(message = 'Native transcription stopped') {
    super(message);
    this.name = 'NativeTranscriptionStoppedError';
  }
}

export class NativeTranscriptionRuntimeResourceError extends Error {
  constructor(message = 'Native transcription runtime resources are missing or invalid') {
    super(message);
    this.name = 'NativeTranscriptionRuntimeResourceError';
  }
}

export interface TranscribeInput {
  audioUrl: string;
  language?: string;
  model: string;
  // Asked right before the engine starts on the audio: a stop that came
  // while the engine was being set up would be lost, since the engine
  // clears its stop request when a run begins.
  shouldStop?: () => boolean;
}

export interface NativeTranscriptionAdapter {
  transcribe(input: TranscribeInput): Promise<{ segments: Segment[] }>;
  stop(): Promise<void>;
}

export interface EngineConfigInput {
  platform: EnginePlatform;
  language?: string;
  model: Awaited<ReturnType<LocalModelService['resolveModel']>>;
  punctuationModelPath?: string;
}

const BACKENDS: Record<EnginePlatform, InitConfig['backend']> = { windows: 'vulkan', macos: 'apple', linux: 'cpu', unknown: 'cpu' };

export function engineConfig({ platform, language, model, punctuationModelPath }: EngineConfigInput): InitConfig {
  return {
    backend: BACKENDS[platform],
    whisperModelPath: model.whisperModelPath,
    ...(model.vadModelPath ? { vadModelPath: model.vadModelPath } : {}),
    ...(model.segmentationModelPath ? { segmentationModelPath: model.segmentationModelPath } : {}),
    ...(model.embeddingModelPath ? { embeddingModelPath: model.embeddingModelPath } : {}),
    speakerPost: model.speakerPost,
    useWhisperGpu: platform === 'windows' ? true : model.useWhisperGpu,
    ...(language ? { language } : {}),
    ...(platform === 'unknown'
      ? {}
      : {
          enablePunctuation: language === 'zh',
          punctuationModelPath: punctuationModelPath ?? '',
          punctuationOnnxProvider: 'cpu',
          punctuationThreads: 1,
        }),
  };
}

export interface EngineAdapterDeps {
  models: Pick<LocalModelService, 'resolveModel'>;
  dataDir: () => Promise<string>;
  platform?: () => Promise<EnginePlatform>;
}

export class VantorNativeAdapter implements NativeTranscriptionAdapter {
  constructor(private readonly deps: EngineAdapterDeps) {}

  async transcribe({ audioUrl, language, model, shouldStop }: TranscribeInput): Promise<{ segments: Segment[] }> {
    const started = Date.now();
    const elapsed = () => Date.now() - started;
    const platform = await (this.deps.platform ?? detectEnginePlatform)();
    let punctuationModelPath: string | undefined;
    if (platform !== 'unknown') {
      try {
        const resources = await getTranscriptionRuntimeResources();
        punctuationModelPath = String(resources?.punctuationModelPath ?? '');
      } catch (e) {
        throw new NativeTranscriptionRuntimeResourceError('Failed to resolve bundled punctuation model path: ' + errorText(e));
      }
    }
    const resolved = await this.deps.models.resolveModel(model, platform);
    const config = engineConfig({ platform, language, model: resolved, punctuationModelPath });
    logInfo(`[transcription-native] start model=${model} language=${language ?? 'default'} platform=${platform} audioUrl=${audioUrl}`);
    logInfo(
      `[transcription-native] init config backend=${config.backend} ` +
        Object.entries(config)
          .filter(([k]) => k !== 'backend')
          .map(([k, v]) => `${k}=${String(v)}`)
          .join(' '),
    );
    try {
      await vantorInit(config);
      logInfo('[transcription-native] vantor init succeeded');
      const audioPath = (await this.deps.dataDir()) + '/' + resolveAudioPath(audioUrl);
      logInfo(`[transcription-native] resolved audioPath=${audioPath}`);
      if (shouldStop?.()) throw new NativeTranscriptionStoppedError();
      const reply = await vantorProcess(audioPath);
      logInfo(
        `[transcription-native] vantor process returned success=${reply?.success} elapsedMs=${elapsed()} dataLength=${reply?.data?.length ?? 0} diarizationLength=${reply?.diarization?.length ?? 0} errorCode=${reply?.errorCode ?? ''} error=${reply?.error ?? ''}`,
      );
      if (!reply?.success) {
        if (reply?.errorCode === 'stopped') throw new NativeTranscriptionStoppedError(reply.error || undefined);
        if (reply?.errorCode === 'invalidModel')
          throw new NativeTranscriptionRuntimeResourceError(reply.error || 'Bundled punctuation runtime resource is missing or invalid');
        throw new Error(reply?.error || 'Native transcription failed');
      }
      const segments = parseEngineSegments(reply.data);
      logInfo(`[transcription-native] parsed segments=${segments.length} elapsedMs=${elapsed()}`);
      return { segments };
    } catch (e) {
      logError('[transcription-native] failed: ' + errorText(e));
      throw e;
    } finally {
      logInfo(`[transcription-native] finalize start elapsedMs=${elapsed()}`);
      try {
        await vantorFinalize();
        logInfo(`[transcription-native] finalize done elapsedMs=${elapsed()}`);
      } catch (e) {
        logError('[transcription-native] finalize failed: ' + errorText(e));
      }
    }
  }

  async stop(): Promise<void> {
    await vantorStop();
  }
}
