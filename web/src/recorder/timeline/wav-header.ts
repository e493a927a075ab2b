// The header of the recordings the front end writes: 16-bit stereo PCM at
// 48 kHz. A plain RIFF header of 44 bytes while the sizes fit its 32-bit
// fields; past that an RF64 header of 80 bytes ("ds64" with the 64-bit
// sizes, 0xFFFFFFFF in the 32-bit fields), the form the native recorders
// write too.
export const OUTPUT_SAMPLE_RATE = 48_000;
export const OUTPUT_CHANNELS = 2;
export const BYTES_PER_FRAME = 4;
export const RIFF_HEADER_BYTES = 44;
export const RF64_HEADER_BYTES = 80;

const UNKNOWN_SIZE = 0xffff_ffff;
// From "WAVE" to the end of the "data" chunk's header.
const RIFF_OVERHEAD = 36;
const DS64_CHUNK = 8 + 28;

/** Whether `dataBytes` of samples overflow the RIFF header's sizes. */
export const needsRf64 = (dataBytes: number): boolean => RIFF_OVERHEAD + dataBytes > UNKNOWN_SIZE;

function writeFmt(view: DataView, at: number): number {
  const tag = (o: number, s: string) => [...s].forEach((c, i) => view.setUint8(o + i, c.charCodeAt(0)));
  tag(at, 'fmt ');
  view.setUint32(at + 4, 16, true);
  view.setUint16(at + 8, 1, true);
  view.setUint16(at + 10, OUTPUT_CHANNELS, true);
  view.setUint32(at + 12, OUTPUT_SAMPLE_RATE, true);
  view.setUint32(at + 16, OUTPUT_SAMPLE_RATE * BYTES_PER_FRAME, true);
  view.setUint16(at + 20, BYTES_PER_FRAME, true);
  view.setUint16(at + 22, 16, true);
  return at + 24;
}

function tagAt(view: DataView, at: number, text: string): void {
  for (let i = 0; i < 4; i++) view.setUint8(at + i, text.charCodeAt(i));
}

function u64(view: DataView, at: number, value: number): void {
  view.setBigUint64(at, BigInt(value), true);
}

/** The header for `dataBytes` bytes of samples; RF64 when they overflow
 *  RIFF, or when `rf64` asks for it. */
export function wavHeader(dataBytes: number, rf64 = needsRf64(dataBytes)): Uint8Array {
  if (!rf64) {
    const out = new Uint8Array(RIFF_HEADER_BYTES);
    const view = new DataView(out.buffer);
    tagAt(view, 0, 'RIFF');
    view.setUint32(4, RIFF_OVERHEAD + dataBytes, true);
    tagAt(view, 8, 'WAVE');
    const at = writeFmt(view, 12);
    tagAt(view, at, 'data');
    view.setUint32(at + 4, dataBytes, true);
    return out;
  }
  const out = new Uint8Array(RF64_HEADER_BYTES);
  const view = new DataView(out.buffer);
  tagAt(view, 0, 'RF64');
  view.setUint32(4, UNKNOWN_SIZE, true);
  tagAt(view, 8, 'WAVE');
  tagAt(view, 12, 'ds64');
  view.setUint32(16, 28, true);
  u64(view, 20, RIFF_OVERHEAD + DS64_CHUNK + dataBytes);
  u64(view, 28, dataBytes);
  u64(view, 36, dataBytes / BYTES_PER_FRAME);
  view.setUint32(44, 0, true);
  const at = writeFmt(view, 48);
  tagAt(view, at, 'data');
  view.setUint32(at + 4, UNKNOWN_SIZE, true);
  return out;
}
