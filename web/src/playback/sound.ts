// The audio player the controller drives, as a small face over the audio
// library: one sound for one source, with the events the controller needs.
export interface SoundEvents {
  onload(): void;
  onplay(soundId: number): void;
  onpause(): void;
  onend(): void;
  onseek(): void;
  onloaderror(error: unknown): void;
  onplayerror(error: unknown): void;
}

export interface Sound {
  load(): void;
  /** Starts (or, given its id, resumes) the sound; answers its id. */
  play(soundId?: number): number | undefined;
  pause(): void;
  /** The position in seconds. */
  position(): number;
  seek(seconds: number): void;
  duration(): number;
  rate(rate: number): void;
  playing(): boolean;
  unload(): void;
}

export interface SoundOptions {
  src: string;
  rate: number;
  events: SoundEvents;
}

export type SoundFactory = (options: SoundOptions) => Sound;
