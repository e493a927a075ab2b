// The files an import starts from: paths the file dialog answered or the
// window's drop handed over, each with its name and the MIME type its
// extension gives. The bytes stay where they are.
import { mimeOfName } from './import-format';

export interface ImportSourceFile {
  path: string;
  name: string;
  type: string;
}

/** A dropped or picked path: a "file://" URL or a plain path. */
export function sourceOfPath(given: string): ImportSourceFile {
  let path = given;
  if (given.startsWith('file://')) {
    try {
      path = decodeURIComponent(new URL(given).pathname);
    } catch {
      path = given.slice('file://'.length);
    }
  }
  let last = path.slice(path.lastIndexOf('/') + 1);
  try {
    last = decodeURIComponent(last);
  } catch {
    // The name as it is.
  }
  const name = last || 'import-file';
  return { path, name, type: mimeOfName(name) };
}
