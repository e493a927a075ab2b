// Giving a stored audio file's name its extension.

const MIME_EXTENSIONS: Record<string, string> = {
  'audio/aac': 'aac',
  'audio/flac': 'flac',
  'audio/mp3': 'mp3',
  'audio/mp4': 'm4a',
  'audio/mpeg': 'mp3',
  'audio/ogg': 'ogg',
  'audio/wav': 'wav',
  'audio/wave': 'wav',
  'audio/x-m4a': 'm4a',
  'audio/x-wav': 'wav',
  'video/mp4': 'mp4',
  'video/quicktime': 'mov',
};

/** The text after the last "." of the last path component (query and
 *  fragment removed, "\" read as "/"), when that "." is neither its first
 *  nor its last character. */
export function extensionOf(name: string | undefined): string | undefined {
  if (!name) return undefined;
  const path = name.split(/[?#]/, 1)[0]!.replaceAll('\\', '/');
  const component = path.slice(path.lastIndexOf('/') + 1);
  const dot = component.lastIndexOf('.');
  if (dot <= 0 || dot === component.length - 1) return undefined;
  return component.slice(dot + 1);
}

export function extensionForMime(mimeType: string | undefined): string | undefined {
  if (!mimeType) return undefined;
  return MIME_EXTENSIONS[mimeType.split(';', 1)[0]!.trim().toLowerCase()];
}

/** The requested name when it has an extension; else with the source
 *  name's extension, else the MIME type's, else the fallback appended. */
export function withExtension(requested: string, sourceName?: string, mimeType?: string, fallback?: string): string {
  if (extensionOf(requested) !== undefined) return requested;
  const extension = (extensionOf(sourceName) ?? extensionForMime(mimeType) ?? fallback ?? '').replace(/^\./, '');
  return extension ? `${requested}.${extension}` : requested;
}
