// Storing library audio under "audio/" in the application data folder, and
// finding, sizing, playing and removing it again (main window).
import type { AppDataFiles } from './app-data-files';
import { resolveAudioPath } from './audio-path';
import { verifyWrite } from './verify-write';
import { extensionOf, withExtension } from './with-extension';
import { takesWindowsBranch } from '../native';

export const AUDIO_FOLDER = 'audio';

export interface AllocatedAudioPath {
  fileName: string;
  fullPath: string;
  relativePath: string;
  url: string;
}

export class AudioStorage {
  constructor(private readonly files: AppDataFiles) {}

  async ensureAudioFolder(): Promise<void> {
    if (!(await this.files.exists(AUDIO_FOLDER))) await this.files.mkdir(AUDIO_FOLDER);
  }

  async allocateAudioPath(name: string, mimeType = 'audio/wav', fallbackExtension = 'wav'): Promise<AllocatedAudioPath> {
    await this.ensureAudioFolder();
    const fileName = withExtension(name, undefined, mimeType, fallbackExtension);
    const fullPath = `${await this.files.dataDir()}/audio/${fileName}`;
    return { fileName, fullPath, relativePath: `audio/${fileName}`, url: this.files.assetUrl(fullPath) };
  }

  /** Saves a picked or shipped file; answers its asset URL. */
  async saveAudioFile(file: Blob & { name?: string }, name: string): Promise<string> {
    const fileName = withExtension(name, file.name, file.type);
    const bytes = new Uint8Array(await file.arrayBuffer());
    console.log(
      `[file-storage] saveAudioFile sourceName=${file.name ?? ''} requestedName=${name} savedName=${fileName} mime=${file.type || 'unknown'} bytes=${file.size}`,
    );
    await this.ensureAudioFolder();
    const relativePath = `audio/${fileName}`;
    await this.files.writeFile(relativePath, bytes);
    await verifyWrite(this.files, relativePath, bytes.length);
    return this.files.assetUrl(`${await this.files.dataDir()}/${relativePath}`);
  }

  /** Copies a picked or dropped file in without reading it into the page;
   *  answers where it went. A failed copy leaves nothing behind. */
  async saveAudioFromPath(path: string, name: string, mimeType?: string): Promise<{ url: string; relativePath: string }> {
    const fileName = withExtension(name, path, mimeType);
    await this.ensureAudioFolder();
    const relativePath = `audio/${fileName}`;
    console.log(`[file-storage] saveAudioFromPath sourcePath=${path} requestedName=${name} savedName=${fileName}`);
    await this.files.copyIn(path, relativePath);
    return { url: this.files.assetUrl(`${await this.files.dataDir()}/${relativePath}`), relativePath };
  }

  async saveAudioBytes(bytes: Uint8Array, name: string, mimeType = 'audio/wav'): Promise<string> {
    const allocated = await this.allocateAudioPath(name, mimeType, 'wav');
    console.log(`[file-storage] saveAudioBytes requestedName=${name} savedName=${allocated.fileName} bytes=${bytes.length}`);
    await this.files.writeFile(allocated.relativePath, bytes);
    return allocated.url;
  }

  async getAudioFileSize(relativePath: string): Promise<number> {
    const stat = await this.files.stat(relativePath);
    if (!stat.isFile) throw new Error('Not a file: ' + relativePath);
    return stat.size;
  }

  async deleteAudioFile(url: string): Promise<void> {
    const relativePath = resolveAudioPath(url);
    let present = false;
    try {
      present = await this.files.exists(relativePath);
    } catch {
      present = false;
    }
    if (present) await this.files.remove(relativePath);
  }

  /** What a player loads: the asset URL itself where the Windows branch
   *  applies, else the bytes as an object URL that the caller releases. */
  async getPlayableSource(url: string, platform: string | undefined): Promise<string> {
    if (!url) throw new Error('Audio URL is empty');
    if (takesWindowsBranch(platform)) return url;
    const bytes = await this.files.readFile(resolveAudioPath(url));
    return URL.createObjectURL(new Blob([bytes as BlobPart], { type: playableType(url) }));
  }
}

export function playableType(url: string): string {
  const path = (() => {
    try {
      return decodeURIComponent(url.split(/[?#]/, 1)[0]!);
    } catch {
      return url;
    }
  })();
  switch ((extensionOf(path) ?? '').toLowerCase()) {
    case 'wav':
      return 'audio/wav';
    case 'm4a':
      return 'audio/mp4';
    case 'aac':
      return 'audio/aac';
    case 'ogg':
      return 'audio/ogg';
    case 'flac':
      return 'audio/flac';
    default:
      return 'audio/mpeg';
  }
}

/** The duration the audio element reads from the blob's metadata; missing
 *  when it cannot tell. */
export function readAudioDuration(blob: Blob): Promise<number | undefined> {
  return new Promise((resolve) => {
    const audio = document.createElement('audio');
    const source = URL.createObjectURL(blob);
    const finish = () => {
      URL.revokeObjectURL(source);
      resolve(Number.isFinite(audio.duration) ? audio.duration : undefined);
    };
    audio.preload = 'metadata';
    audio.onloadedmetadata = finish;
    audio.onerror = finish;
    audio.src = source;
  });
}
