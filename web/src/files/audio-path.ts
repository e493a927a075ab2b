// The stored path of a library file's audio, from its URL.
//
// Guaranteed: a resolved path begins "audio/" and none of its components
// is empty, "." or "..", so no URL makes a read or a removal leave the
// audio folder.
import type { AppDataFiles } from './app-data-files';

export class AudioSourceResolveError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'AudioSourceResolveError';
  }
}

const AUDIO = 'audio/';

/** The relative path, beginning "audio/", of a stored url. */
export function resolveAudioPath(url: string): string {
  const unable = () => new AudioSourceResolveError('Unable to resolve AppData audio path from ' + url);
  let text = url.split(/[?#]/, 1)[0]!;
  try {
    text = decodeURIComponent(text);
  } catch {
    throw unable();
  }
  text = text.replaceAll('\\', '/');
  let relative: string;
  if (text.startsWith(AUDIO)) relative = text;
  else {
    const at = text.lastIndexOf('/' + AUDIO);
    if (at < 0) throw unable();
    relative = text.slice(at + 1);
  }
  const parts = relative.slice(AUDIO.length).split('/');
  if (relative.length <= AUDIO.length || parts.some((p) => p === '' || p === '.' || p === '..'))
    throw new AudioSourceResolveError('Invalid AppData audio path from ' + url);
  return relative;
}

export async function resolveAbsoluteAudioPath(files: AppDataFiles, url: string): Promise<string> {
  const relative = resolveAudioPath(url);
  return (await files.dataDir()) + '/' + relative;
}
