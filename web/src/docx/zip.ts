// A ZIP container of stored (uncompressed) entries, every byte fixed: UTF-8
// names flagged as such (0x0800) whatever their letters, time 0 and date
// 1 January 1980, no extra fields, no comments.
//
// Guaranteed: entries in the order given; the local headers, the central
// directory and its end record agree on every size, offset and checksum.
// Not guaranteed: ZIP64 (more than 65 535 entries or 4 GiB); callers write
// small documents.
import { crc32 } from './crc32';

export interface ZipEntry {
  path: string;
  // Text is written as UTF-8.
  data: string | Uint8Array;
}

const LOCAL_SIGNATURE = 0x04034b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const END_SIGNATURE = 0x06054b50;
const VERSION = 20;
const UTF8_NAMES = 0x0800;
const STORED = 0;
const DOS_TIME = 0;
const DOS_DATE_1980_01_01 = 33;
const LOCAL_HEADER = 30;
const CENTRAL_HEADER = 46;
const END_RECORD = 22;

interface Prepared {
  name: Uint8Array;
  data: Uint8Array;
  crc: number;
  offset: number;
}

export function buildZip(entries: readonly ZipEntry[]): Uint8Array {
  const encoder = new TextEncoder();
  let offset = 0;
  const prepared: Prepared[] = entries.map((entry) => {
    const name = encoder.encode(entry.path);
    const data = typeof entry.data === 'string' ? encoder.encode(entry.data) : entry.data;
    const item = { name, data, crc: crc32(data), offset };
    offset += LOCAL_HEADER + name.length + data.length;
    return item;
  });
  const directoryOffset = offset;
  const directorySize = prepared.reduce((sum, p) => sum + CENTRAL_HEADER + p.name.length, 0);
  const out = new Uint8Array(directoryOffset + directorySize + END_RECORD);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = (value: number) => {
    view.setUint16(at, value, true);
    at += 2;
  };
  const u32 = (value: number) => {
    view.setUint32(at, value >>> 0, true);
    at += 4;
  };
  const bytes = (value: Uint8Array) => {
    out.set(value, at);
    at += value.length;
  };

  for (const p of prepared) {
    u32(LOCAL_SIGNATURE);
    u16(VERSION);
    u16(UTF8_NAMES);
    u16(STORED);
    u16(DOS_TIME);
    u16(DOS_DATE_1980_01_01);
    u32(p.crc);
    u32(p.data.length);
    u32(p.data.length);
    u16(p.name.length);
    u16(0);
    bytes(p.name);
    bytes(p.data);
  }
  for (const p of prepared) {
    u32(CENTRAL_SIGNATURE);
    u16(VERSION);
    u16(VERSION);
    u16(UTF8_NAMES);
    u16(STORED);
    u16(DOS_TIME);
    u16(DOS_DATE_1980_01_01);
    u32(p.crc);
    u32(p.data.length);
    u32(p.data.length);
    u16(p.name.length);
    u16(0); // extra
    u16(0); // comment
    u16(0); // disk
    u16(0); // internal attributes
    u32(0); // external attributes
    u32(p.offset);
    bytes(p.name);
  }
  u32(END_SIGNATURE);
  u16(0);
  u16(0);
  u16(prepared.length);
  u16(prepared.length);
  u32(directorySize);
  u32(directoryOffset);
  u16(0);
  return out;
}
