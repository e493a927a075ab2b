// The proposed name of an exported file: the title part, for a summary "_"
// and the summary type name, then "_" and the product name, then the
// extension. Every part is cleaned so that any file system takes it.
import { ExportFileNameError } from './errors';
import { exportTexts } from './footer';

export type ExportType = 'transcript' | 'summary' | 'audio';

const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;

export function normalizeExtension(extension: string): string {
  const normal = extension.replace(/^\.+/, '').trim().toLowerCase();
  if (!normal) throw new ExportFileNameError('Export file extension is empty');
  return normal;
}

function cleanPart(part: string): string {
  const cleaned = part
    .replace(/[\u0000-\u001f]/g, '-')
    .replace(/[<>:/\\|?*"]/g, '-')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/[. ]+$/, '');
  if (!cleaned || RESERVED.test(cleaned)) throw new ExportFileNameError('Export file name part is empty or reserved');
  return cleaned;
}

// A "." that is neither the first nor the last character starts an
// extension, which the title part drops.
function titlePart(title: string): string {
  const trimmed = title.trim();
  const dot = trimmed.lastIndexOf('.');
  return dot > 0 && dot < trimmed.length - 1 ? trimmed.slice(0, dot) : trimmed;
}

export function buildExportFileName(input: { title: string; extension: string; exportType: ExportType; language: string }): string {
  const extension = normalizeExtension(input.extension);
  const texts = exportTexts(input.language);
  const parts = [titlePart(input.title)];
  if (input.exportType === 'summary') parts.push(texts.summaryType);
  parts.push(texts.productName);
  return parts.map(cleanPart).join('_') + '.' + extension;
}

/** The extension of a path or URL (query and fragment left out), or none. */
export function extensionOf(pathOrUrl: string): string | undefined {
  const path = pathOrUrl.split(/[?#]/, 1)[0]!;
  const name = path.split(/[/\\]/).pop() ?? '';
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return undefined;
  try {
    return normalizeExtension(name.slice(dot + 1));
  } catch {
    return undefined;
  }
}
