// The audio a task needs, made from a library file's recording with the
// native converter and cached under "audio/transcoded": a 16 kHz mono WAV
// for the engine, an MP3 for the cloud upload.
//
// Guaranteed: a cached copy is reused only when it is a file, at least the
// minimum size and not older than its source; an unusable or suspiciously
// small copy is deleted before anything else, so a failed conversion leaves
// nothing to reuse. WAV sources are always converted, so that the engine
// always gets 16 kHz mono.
import { resolveAudioPath, type AppDataFiles, type AudioRef } from '../files';
import { errorText, logWarn, transcodeAudio, vantorAppendTraceLog } from '../native';

export type TargetFormat = 'wav' | 'mp3';

export interface PrepareInput {
  audioUrl: string;
  fileId: number;
  targetFormat: TargetFormat;
  sourceDurationSeconds?: number;
}

export interface PreparedAudio {
  audioUrl: string;
  relativePath: string;
}

export interface AudioFormatAdapter {
  prepare(input: PrepareInput): Promise<PreparedAudio>;
  deleteCacheForFile(fileId: number): Promise<void>;
}

/** The audio of a library file in the form a task sends on. */
export function prepareFileAudio(
  adapter: AudioFormatAdapter | undefined,
  ref: Pick<AudioRef, 'fileId' | 'url' | 'duration'>,
  targetFormat: TargetFormat,
): Promise<PreparedAudio> {
  if (!adapter) return Promise.reject(new Error('Audio format adapter has not been configured'));
  return adapter.prepare({
    audioUrl: ref.url,
    fileId: ref.fileId,
    targetFormat,
    ...(ref.duration > 0 ? { sourceDurationSeconds: ref.duration } : {}),
  });
}

export const TRANSCODED_FOLDER = 'audio/transcoded';
const CACHE_NAMES = (fileId: number) => [
  `${TRANSCODED_FOLDER}/${fileId}.local-16k-mono.wav`,
  `${TRANSCODED_FOLDER}/${fileId}.mp3`,
  `${TRANSCODED_FOLDER}/${fileId}.wav`,
];
const targetPathOf = (fileId: number, format: TargetFormat) =>
  format === 'wav' ? `${TRANSCODED_FOLDER}/${fileId}.local-16k-mono.wav` : `${TRANSCODED_FOLDER}/${fileId}.mp3`;

/** The lower-cased text after the last "." of the file name. */
export function sourceExtension(path: string): string | undefined {
  const name = path.split(/[?#]/, 1)[0]!.split('/').at(-1) ?? '';
  const dot = name.lastIndexOf('.');
  if (dot < 0 || dot === name.length - 1) return undefined;
  return name.slice(dot + 1).toLowerCase();
}

export function minimumBytes(format: TargetFormat, durationSeconds: number | undefined): number {
  if (format === 'wav') return 1;
  if (durationSeconds === undefined || !(durationSeconds > 0)) return 1024;
  return Math.max(1024, Math.floor(durationSeconds * 8000));
}

export class CachedAudioFormatAdapter implements AudioFormatAdapter {
  constructor(private readonly files: AppDataFiles) {}

  private trace(text: string): void {
    console.log('[transcription-audio-format] ' + text);
    vantorAppendTraceLog('[audio-format] ' + text).catch((e) => {
      logWarn('[transcription-audio-format] trace log failed: ' + errorText(e));
    });
  }

  private async usableCache(target: string, minimum: number, sourceMtime: number | undefined): Promise<boolean> {
    let stat;
    try {
      if (!(await this.files.exists(target))) return false;
      stat = await this.files.stat(target);
    } catch (e) {
      logWarn(`[transcription-audio-format] cache stat failed path=${target} ${errorText(e)}`);
      return false;
    }
    const fresh = sourceMtime === undefined || stat.mtime === undefined || stat.mtime >= sourceMtime;
    if (stat.isFile && stat.size >= minimum && fresh) return true;
    logWarn(
      `[transcription-audio-format] unusable cache path=${target} size=${stat.size} minimum=${minimum} isFile=${stat.isFile} olderThanSource=${!fresh}`,
    );
    return false;
  }

  async prepare({ audioUrl, fileId, targetFormat, sourceDurationSeconds }: PrepareInput): Promise<PreparedAudio> {
    const source = resolveAudioPath(audioUrl);
    const extension = sourceExtension(source);
    const minimum = minimumBytes(targetFormat, sourceDurationSeconds);
    const target = targetPathOf(fileId, targetFormat);
    if (extension === targetFormat && targetFormat !== 'wav') {
      this.trace(
        `ffmpegTranscode=false reason=source_format_matches_target fileId=${fileId} source=${source} extension=${extension} targetFormat=${targetFormat} output=${source}`,
      );
      return { audioUrl, relativePath: source };
    }
    if (!(await this.files.exists(TRANSCODED_FOLDER))) await this.files.mkdir(TRANSCODED_FOLDER);
    let sourceMtime: number | undefined;
    try {
      sourceMtime = (await this.files.stat(source)).mtime;
    } catch {
      sourceMtime = undefined;
    }
    const dataDir = await this.files.dataDir();
    const urlOf = (relative: string) => this.files.assetUrl(dataDir + '/' + relative);
    if (await this.usableCache(target, minimum, sourceMtime)) {
      this.trace(`ffmpegTranscode=false reason=reuse_cache fileId=${fileId} source=${source} targetFormat=${targetFormat} output=${target}`);
      return { audioUrl: urlOf(target), relativePath: target };
    }
    if (await this.files.exists(target).catch(() => false)) await this.files.remove(target);
    const wav = targetFormat === 'wav';
    this.trace(
      `ffmpegTranscode=true reason=convert_required fileId=${fileId} source=${source} extension=${extension ?? ''} targetFormat=${targetFormat} output=${target}` +
        (wav ? ' sampleRate=16000 channels=1' : '') +
        ` minimumBytes=${minimum}`,
    );
    const result = await transcodeAudio({
      sourcePath: source,
      targetPath: target,
      targetFormat,
      ...(wav ? { sampleRate: 16000, channels: 1 } : {}),
    });
    this.trace(`convert done fileId=${fileId} output=${result?.targetPath} bytes=${result?.bytes}`);
    const bytes = Number(result?.bytes ?? 0);
    if (bytes < minimum) {
      await this.files.remove(target).catch(() => {});
      throw new Error('Converted ' + targetFormat + ' audio is suspiciously small: ' + bytes + ' < ' + minimum);
    }
    return { audioUrl: urlOf(target), relativePath: target };
  }

  async deleteCacheForFile(fileId: number): Promise<void> {
    for (const path of CACHE_NAMES(fileId)) if (await this.files.exists(path)) await this.files.remove(path);
  }
}
