// A recording kept on disk while it runs: "audio/<name>.wav.part" takes the
// timeline's final frames after a 44-byte place for the header; completion
// writes the rest and the header, checks the size and renames the file to
// "audio/<name>.wav". A recording whose samples overflow the RIFF header's
// 32-bit sizes is copied, a piece at a time, behind an RF64 header instead.
//
// Guaranteed: no byte of the recording is dropped. A write that fails keeps
// that piece and every later one in memory; completion then fails with a
// SpillFailedError, the part file stays, and saveElsewhere writes the whole
// recording (what reached the part file, then what stayed in memory) to
// another place. Writes run one at a time, in order.
// Not guaranteed: a bound on memory while writes fail or fall behind.
// Thread rule: a page has one thread.
import { errorText, logWarn } from '../../native';
import type { TimelineRemainder } from '../timeline/recording-timeline';
import { BYTES_PER_FRAME, needsRf64, RF64_HEADER_BYTES, RIFF_HEADER_BYTES, wavHeader } from '../timeline/wav-header';
import type { FilePlace, OpenFile, RecordingFiles } from './recording-files';

export const AUDIO_FOLDER = 'audio';
// Pieces read back from the part file when it is copied.
const COPY_PIECE_BYTES = 4 * 1024 * 1024;

export class SpillFailedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'SpillFailedError';
  }
}

export interface SpillOptions {
  // Data sizes above this are written as RF64 (the RIFF bound unless a
  // test fakes a smaller one).
  rf64AboveBytes?: number;
}

export interface SavedRecording {
  relativePath: string;
  size: number;
}

export class RecordingSpill {
  private chain: Promise<void> = Promise.resolve();
  private writtenBytes = 0;
  private readonly unwritten: Uint8Array[] = [];
  private failure: string | undefined;
  private closed = false;

  private constructor(
    private readonly files: RecordingFiles,
    readonly name: string,
    private readonly file: OpenFile | undefined,
    private readonly options: SpillOptions,
  ) {}

  static partPathOf(name: string): string {
    return `${AUDIO_FOLDER}/${name}.wav.part`;
  }

  static finalPathOf(name: string): string {
    return `${AUDIO_FOLDER}/${name}.wav`;
  }

  /** Creates the part file with room for the header. */
  static async open(files: RecordingFiles, name: string, options: SpillOptions = {}): Promise<RecordingSpill> {
    await files.mkdir(AUDIO_FOLDER);
    const file = await files.open({ relative: RecordingSpill.partPathOf(name) }, { write: true, create: true, truncate: true });
    try {
      await file.write(new Uint8Array(RIFF_HEADER_BYTES));
    } catch (e) {
      await file.close().catch(() => {});
      throw e;
    }
    return new RecordingSpill(files, name, file, options);
  }

  /** open(), or, when the part file cannot be made, a spill that holds
   *  everything in memory and fails its completion with the reason. */
  static async openOrHold(files: RecordingFiles, name: string, options: SpillOptions = {}): Promise<RecordingSpill> {
    try {
      return await RecordingSpill.open(files, name, options);
    } catch (e) {
      const spill = new RecordingSpill(files, name, undefined, options);
      spill.failure = errorText(e);
      logWarn(`[recorder] recording part file not created path=${RecordingSpill.partPathOf(name)} message=${spill.failure}`);
      return spill;
    }
  }

  get failed(): boolean {
    return this.failure !== undefined;
  }

  /** Bytes of samples held: on disk and in memory. */
  get dataBytes(): number {
    return this.writtenBytes + this.unwritten.reduce((n, b) => n + b.length, 0);
  }

  /** Resolves once every write queued so far has run. */
  flushed(): Promise<void> {
    return this.chain;
  }

  /** Queues the next encoded frames. */
  append(pcm: Uint8Array): void {
    if (pcm.length === 0) return;
    if (this.failure !== undefined) {
      this.unwritten.push(pcm);
      return;
    }
    this.chain = this.chain.then(() => this.write(pcm));
  }

  private async write(pcm: Uint8Array): Promise<void> {
    if (this.failure !== undefined) {
      this.unwritten.push(pcm);
      return;
    }
    try {
      await this.file!.write(pcm);
      this.writtenBytes += pcm.length;
    } catch (e) {
      this.failure = errorText(e);
      this.unwritten.push(pcm);
      logWarn(`[recorder] recording write failed path=${RecordingSpill.partPathOf(this.name)} message=${this.failure}`);
    }
  }

  /** Writes the remainder and the header, then gives the file its name. */
  async finish(remainder: TimelineRemainder): Promise<SavedRecording> {
    const dataBytes = remainder.totalFrames * BYTES_PER_FRAME;
    for (const piece of remainder.pieces()) {
      this.append(piece);
      await this.chain;
    }
    await this.chain;
    if (this.failure !== undefined) throw new SpillFailedError(this.failure);
    const partPath = RecordingSpill.partPathOf(this.name);
    const finalPath = RecordingSpill.finalPathOf(this.name);
    try {
      if (this.isRf64(dataBytes)) return await this.finishAsRf64(dataBytes);
      await this.file!.seek(0, 'start');
      await this.file!.write(wavHeader(dataBytes, false));
      await this.closeFile();
      const size = await this.files.size(partPath);
      if (size !== RIFF_HEADER_BYTES + dataBytes)
        throw new Error(`Recording file is incomplete: ${partPath} holds ${size} bytes, expected ${RIFF_HEADER_BYTES + dataBytes}`);
      await this.files.rename(partPath, finalPath);
      return { relativePath: finalPath, size };
    } catch (e) {
      this.failure = errorText(e);
      throw new SpillFailedError(this.failure);
    }
  }

  private isRf64(dataBytes: number): boolean {
    return this.options.rf64AboveBytes !== undefined ? dataBytes > this.options.rf64AboveBytes : needsRf64(dataBytes);
  }

  private async finishAsRf64(dataBytes: number): Promise<SavedRecording> {
    await this.closeFile();
    const rf64Path = `${AUDIO_FOLDER}/${this.name}.wav.rf64.part`;
    await this.writeWhole({ relative: rf64Path }, true);
    const size = await this.files.size(rf64Path);
    if (size !== RF64_HEADER_BYTES + dataBytes)
      throw new Error(`Recording file is incomplete: ${rf64Path} holds ${size} bytes, expected ${RF64_HEADER_BYTES + dataBytes}`);
    const finalPath = RecordingSpill.finalPathOf(this.name);
    await this.files.rename(rf64Path, finalPath);
    await this.files.remove(RecordingSpill.partPathOf(this.name)).catch((e) => {
      logWarn(`[recorder] recording part left behind path=${RecordingSpill.partPathOf(this.name)} message=${errorText(e)}`);
    });
    return { relativePath: finalPath, size };
  }

  /** After a failed completion: the whole recording at `place`; answers its
   *  size. The part file goes once the copy is complete. */
  async saveElsewhere(place: FilePlace): Promise<number> {
    await this.chain;
    await this.closeFile().catch(() => {});
    const size = await this.writeWhole(place, this.isRf64(this.dataBytes));
    await this.files.remove(RecordingSpill.partPathOf(this.name)).catch(() => {});
    return size;
  }

  /** Drops the recording: the part file goes. */
  async abandon(): Promise<void> {
    await this.chain;
    await this.closeFile().catch(() => {});
    await this.files.remove(RecordingSpill.partPathOf(this.name)).catch(() => {});
  }

  // Header, the samples that reached the part file, then those in memory.
  private async writeWhole(place: FilePlace, rf64: boolean): Promise<number> {
    const dataBytes = this.dataBytes;
    const header = wavHeader(dataBytes, rf64);
    const target = await this.files.open(place, { write: true, create: true, truncate: true });
    try {
      await target.write(header);
      if (this.writtenBytes > 0) {
        const source = await this.files.open({ relative: RecordingSpill.partPathOf(this.name) }, { read: true });
        try {
          await source.seek(RIFF_HEADER_BYTES, 'start');
          for (let left = this.writtenBytes; left > 0; ) {
            const piece = await source.read(Math.min(COPY_PIECE_BYTES, left));
            if (piece.length === 0) throw new Error('Recording part file ended early: ' + RecordingSpill.partPathOf(this.name));
            await target.write(piece);
            left -= piece.length;
          }
        } finally {
          await source.close().catch(() => {});
        }
      }
      for (const piece of this.unwritten) await target.write(piece);
    } finally {
      await target.close().catch(() => {});
    }
    return header.length + dataBytes;
  }

  private async closeFile(): Promise<void> {
    if (this.closed || !this.file) return;
    this.closed = true;
    await this.file.close();
  }
}
