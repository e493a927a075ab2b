// The upload of a cloud transcription: its file name and type, the
// diagnostic fingerprint of its bytes, and the multipart body (the file,
// then the enciphered parameters) as one buffer.
export interface CloudUpload {
  bytes: Uint8Array;
  fileName: string;
  mimeType: string;
  traceId: string;
  byteFingerprint: string;
}

const MIME_BY_EXTENSION: Readonly<Record<string, string>> = {
  '.wav': 'audio/wav',
  '.m4a': 'audio/mp4',
  '.aac': 'audio/aac',
  '.ogg': 'audio/ogg',
  '.flac': 'audio/flac',
};

export function mimeTypeOf(path: string): string {
  const dot = path.lastIndexOf('.');
  return (dot >= 0 && MIME_BY_EXTENSION[path.slice(dot).toLowerCase()]) || 'audio/mpeg';
}

/** The last component of the prepared path when it has a ".", else the
 *  title (or that component) with ".mp3". */
export function uploadFileName(preparedPath: string, title?: string): string {
  const last = preparedPath.split('/').pop() ?? preparedPath;
  if (last.includes('.')) return last;
  return (title?.trim() || last) + '.mp3';
}

const hex2 = (b: number) => b.toString(16).padStart(2, '0');
const hexOf = (bytes: Uint8Array) => Array.from(bytes, hex2).join('');

/** len, sample count, the FNV-1a of up to 32 evenly spread bytes, and the
 *  first and last 8 bytes in hex. Only for the log. */
export function byteFingerprint(bytes: Uint8Array): string {
  const count = bytes.length;
  const k = Math.min(32, count);
  let hash = 2166136261;
  for (let i = 0; i < k; i++) {
    const at = Math.floor((i * (count - 1)) / Math.max(1, k - 1));
    hash ^= bytes[at]!;
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  const fnv = (k === 0 ? 0 : hash >>> 0).toString(16).padStart(8, '0');
  return `len=${count} sampleCount=${k} fnv1a=${k === 0 ? '00000000' : fnv} first8=${hexOf(bytes.slice(0, 8))} last8=${hexOf(bytes.slice(Math.max(0, count - 8)))}`;
}

export const boundaryOf = (nonce: string) => '----TavroCloudUpload' + nonce;

/** RFC 7578 form: the file part, then "encrypted_params". A quote, CR or LF
 *  in the file name becomes "_". */
export function multipartBody(boundary: string, upload: Pick<CloudUpload, 'bytes' | 'fileName' | 'mimeType'>, encryptedParams: string): Uint8Array {
  const enc = new TextEncoder();
  const name = upload.fileName.replace(/["\r\n]/g, '_');
  const head = enc.encode(
    `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\nContent-Type: ${upload.mimeType}\r\n\r\n`,
  );
  const tail = enc.encode(
    `\r\n--${boundary}\r\nContent-Disposition: form-data; name="encrypted_params"\r\n\r\n${encryptedParams}\r\n--${boundary}--\r\n`,
  );
  const body = new Uint8Array(head.length + upload.bytes.length + tail.length);
  body.set(head, 0);
  body.set(upload.bytes, head.length);
  body.set(tail, head.length + upload.bytes.length);
  return body;
}
