// What an import accepts: six formats, by the name's extension or else the
// MIME type, and at most three hours; the title a file's name gives.
export const ACCEPTED_FORMATS = ['mp3', 'wav', 'm4a', 'aac', 'mp4', 'mov'] as const;
export type ImportFormat = (typeof ACCEPTED_FORMATS)[number];
export const LONGEST_IMPORT_SECONDS = 10_800;

const MIME_FORMATS: Record<string, ImportFormat> = {
  mpeg: 'mp3',
  mp3: 'mp3',
  wav: 'wav',
  wave: 'wav',
  'x-wav': 'wav',
  mp4: 'mp4',
  'x-m4a': 'm4a',
  aac: 'aac',
  quicktime: 'mov',
};

// The MIME type a path's extension gives (the drop and picker readers).
const EXTENSION_MIME: Record<string, string> = {
  aac: 'audio/aac',
  m4a: 'audio/x-m4a',
  mov: 'video/quicktime',
  mp3: 'audio/mpeg',
  mp4: 'video/mp4',
  wav: 'audio/wav',
};

export const isAccepted = (format: string): format is ImportFormat => (ACCEPTED_FORMATS as readonly string[]).includes(format);

const extensionText = (name: string): string => {
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(dot + 1).toLowerCase() : '';
};

/** The accepted format of a file, or its extension unchanged (refused). */
export function formatOf(name: string, mimeType: string | undefined): string {
  const ext = extensionText(name);
  if (isAccepted(ext)) return ext;
  const subtype = (mimeType ?? '').slice((mimeType ?? '').lastIndexOf('/') + 1).toLowerCase();
  return MIME_FORMATS[subtype] ?? (name.lastIndexOf('.') >= 0 ? name.slice(name.lastIndexOf('.') + 1) : '');
}

export const mimeOfName = (name: string): string => EXTENSION_MIME[extensionText(name)] ?? '';

/** The name without its last extension; a name that would become empty
 *  (".wav") stays whole. */
export function titleOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}
