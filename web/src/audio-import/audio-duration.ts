// The length of an audio or video file from its own headers, read a few
// small pieces at a time: never the whole file. WAV (RIFF and RF64) and the
// MP4 family (M4A, MP4, MOV) state it exactly; MP3 states it in a Xing,
// Info or VBRI header, or else it follows from the bit rate; ADTS AAC gives
// an estimate from its first frames.
//
// Guaranteed: at most a few reads of at most READ_LIMIT bytes each; a file
// whose length cannot be told gives nothing.
// Thread rule: a page has one thread.

export interface ByteSource {
  size: number;
  /** Up to `length` bytes from `offset`; fewer at the end. */
  read(offset: number, length: number): Promise<Uint8Array>;
}

export const READ_LIMIT = 64 * 1024;

const tag = (b: Uint8Array, at: number) => String.fromCharCode(b[at]!, b[at + 1]!, b[at + 2]!, b[at + 3]!);
const view = (b: Uint8Array) => new DataView(b.buffer, b.byteOffset, b.byteLength);
const positive = (v: number) => Number.isFinite(v) && v > 0;
// The bytes of an ID3v2 tag at the start (its footer too), or 0.
const id3Size = (head: Uint8Array): number =>
  tag(head, 0).startsWith('ID3') && head.length >= 10
    ? 10 + (((head[6]! & 0x7f) << 21) | ((head[7]! & 0x7f) << 14) | ((head[8]! & 0x7f) << 7) | (head[9]! & 0x7f)) + (head[5]! & 0x10 ? 10 : 0)
    : 0;

async function wavDuration(src: ByteSource, head: Uint8Array): Promise<number | undefined> {
  const rf64 = tag(head, 0) === 'RF64';
  let byteRate = 0;
  let dataSize: number | undefined;
  let rf64DataSize: number | undefined;
  let at = 12;
  // The chunks before the samples; "data" ends the walk.
  for (let guard = 0; guard < 64 && at + 8 <= src.size; guard++) {
    const h = await src.read(at, 8 + 28);
    if (h.length < 8) break;
    const id = tag(h, 0);
    const size = view(h).getUint32(4, true);
    if (id === 'ds64' && h.length >= 8 + 16) rf64DataSize = Number(view(h).getBigUint64(8 + 8, true));
    if (id === 'fmt ' && h.length >= 8 + 12) byteRate = view(h).getUint32(8 + 8, true);
    if (id === 'data') {
      const available = src.size - (at + 8);
      dataSize = rf64 && size === 0xffff_ffff && rf64DataSize !== undefined ? rf64DataSize : size;
      // A header written before the end was known (0 or all ones) says nothing.
      if (dataSize === 0xffff_ffff || dataSize === 0 || dataSize > available) dataSize = available;
      break;
    }
    at += 8 + size + (size % 2);
  }
  return byteRate > 0 && dataSize !== undefined ? dataSize / byteRate : undefined;
}

async function mp4Duration(src: ByteSource): Promise<number | undefined> {
  // The top-level boxes, to "moov"; in it, "mvhd".
  const box = async (at: number): Promise<{ type: string; header: number; size: number } | undefined> => {
    const h = await src.read(at, 16);
    if (h.length < 8) return undefined;
    let size = view(h).getUint32(0);
    let header = 8;
    if (size === 1 && h.length >= 16) {
      size = Number(view(h).getBigUint64(8));
      header = 16;
    } else if (size === 0) size = src.size - at;
    return size >= header ? { type: tag(h, 4), header, size } : undefined;
  };
  for (let at = 0, guard = 0; at < src.size && guard < 256; guard++) {
    const b = await box(at);
    if (!b) return undefined;
    if (b.type === 'moov') {
      const body = await src.read(at + b.header, Math.min(READ_LIMIT, b.size - b.header));
      for (let i = 0; i + 8 <= body.length; ) {
        const size = view(body).getUint32(i);
        if (tag(body, i + 4) === 'mvhd') {
          const v = view(body);
          const version = body[i + 8];
          const timescale = version === 1 ? v.getUint32(i + 8 + 20) : v.getUint32(i + 8 + 12);
          const duration = version === 1 ? Number(v.getBigUint64(i + 8 + 24)) : v.getUint32(i + 8 + 16);
          return timescale > 0 ? duration / timescale : undefined;
        }
        if (size < 8) return undefined;
        i += size;
      }
      return undefined;
    }
    at += b.size;
  }
  return undefined;
}

const MP3_BITRATES: Record<string, number[]> = {
  // kbit/s by bit rate index, for MPEG-1 layers 1-3 and MPEG-2/2.5 layers 1 and 2-3.
  '1-1': [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
  '1-2': [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
  '1-3': [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
  '2-1': [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
  '2-2': [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
};
const MP3_RATES: Record<number, number[]> = { 3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000] };

async function mp3Duration(src: ByteSource, head: Uint8Array): Promise<number | undefined> {
  const start = id3Size(head);
  const block = await src.read(start, READ_LIMIT);
  for (let i = 0; i + 4 <= block.length; i++) {
    if (block[i] !== 0xff || (block[i + 1]! & 0xe0) !== 0xe0) continue;
    const versionBits = (block[i + 1]! >> 3) & 3;
    const layerBits = (block[i + 1]! >> 1) & 3;
    const bitrateIndex = block[i + 2]! >> 4;
    const rateIndex = (block[i + 2]! >> 2) & 3;
    if (versionBits === 1 || layerBits === 0 || bitrateIndex === 0 || bitrateIndex === 15 || rateIndex === 3) continue;
    const mpeg1 = versionBits === 3;
    const layer = 4 - layerBits;
    const rate = MP3_RATES[versionBits]![rateIndex]!;
    const table = mpeg1 ? MP3_BITRATES[`1-${layer}`]! : MP3_BITRATES[layer === 1 ? '2-1' : '2-2']!;
    const kbps = table[bitrateIndex]!;
    // A sync that is a frame has the next frame right after it.
    const padding = (block[i + 2]! >> 1) & 1;
    const frameBytes =
      layer === 1 ? (Math.floor((12 * kbps * 1000) / rate) + padding) * 4 : Math.floor(((mpeg1 || layer === 2 ? 144 : 72) * kbps * 1000) / rate) + padding;
    const next = i + frameBytes;
    if (next + 2 > block.length || block[next] !== 0xff || (block[next + 1]! & 0xfe) !== (block[i + 1]! & 0xfe)) continue;
    const mono = block[i + 3]! >> 6 === 3;
    const samplesPerFrame = layer === 1 ? 384 : layer === 2 || mpeg1 ? 1152 : 576;
    const side = mpeg1 ? (mono ? 17 : 32) : mono ? 9 : 17;
    const frames = (at: number, key: string) => (tag(block, at) === key ? view(block) : undefined);
    const xingAt = i + 4 + side;
    for (const key of ['Xing', 'Info']) {
      const v = xingAt + 12 <= block.length ? frames(xingAt, key) : undefined;
      if (v && v.getUint32(xingAt + 4) & 1) return (v.getUint32(xingAt + 8) * samplesPerFrame) / rate;
    }
    const vbriAt = i + 4 + 32;
    if (vbriAt + 18 <= block.length && tag(block, vbriAt) === 'VBRI') return (view(block).getUint32(vbriAt + 14) * samplesPerFrame) / rate;
    // Constant bit rate: the audio's bytes at that rate (an ID3v1 tag at the end is no audio).
    const tail = await src.read(Math.max(0, src.size - 128), 3);
    const end = tail.length === 3 && String.fromCharCode(...tail) === 'TAG' ? src.size - 128 : src.size;
    return ((end - (start + i)) * 8) / (kbps * 1000);
  }
  return undefined;
}

const ADTS_RATES = [96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350];

async function adtsDuration(src: ByteSource, head: Uint8Array): Promise<number | undefined> {
  const start = id3Size(head);
  const block = await src.read(start, READ_LIMIT);
  let rate = 0;
  let frames = 0;
  let bytes = 0;
  for (let i = 0; i + 7 <= block.length; ) {
    if (block[i] !== 0xff || (block[i + 1]! & 0xf6) !== 0xf0) break;
    rate = ADTS_RATES[(block[i + 2]! >> 2) & 0x0f] ?? 0;
    const length = ((block[i + 3]! & 0x03) << 11) | (block[i + 4]! << 3) | (block[i + 5]! >> 5);
    const blocks = (block[i + 6]! & 0x03) + 1;
    if (length < 7 || rate === 0) break;
    if (i + length > block.length) break;
    frames += blocks;
    bytes += length;
    i += length;
  }
  if (frames === 0 || rate === 0) return undefined;
  // The rest of the file at the first frames' average size.
  return (((src.size - start) / bytes) * frames * 1024) / rate;
}

/** Seconds, or nothing when the headers do not tell. */
export async function audioDuration(src: ByteSource): Promise<number | undefined> {
  if (src.size < 12) return undefined;
  const head = await src.read(0, 64);
  if (head.length < 12) return undefined;
  let seconds: number | undefined;
  const first = tag(head, 0);
  if ((first === 'RIFF' || first === 'RF64') && tag(head, 8) === 'WAVE') seconds = await wavDuration(src, head);
  else if (['ftyp', 'moov', 'mdat', 'free', 'wide', 'skip'].includes(tag(head, 4))) seconds = await mp4Duration(src);
  else {
    const sync = await src.read(id3Size(head), 2);
    const adts = sync.length === 2 && sync[0] === 0xff && (sync[1]! & 0xf6) === 0xf0;
    seconds = adts ? await adtsDuration(src, head) : await mp3Duration(src, head);
  }
  return seconds !== undefined && positive(seconds) ? seconds : undefined;
}
