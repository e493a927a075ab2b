// One audio player for the file the detail page shows, and its state: what
// the player bar draws, the transcript follows and the summary's time
// anchors seek.
//
// Guaranteed: at most one sound exists; a file change disposes the old one
// before anything of the new one starts, and callbacks of an older file
// (an older generation) change nothing; times are never negative; a seek
// asked for while the source loads lands, clamped, once it has loaded.
// Not guaranteed: that the player honours a seek exactly (the audio element
// seeks to what it can).
// Thread rule: a page has one thread.
import type { Sound, SoundFactory } from './sound';

export type PlaybackStatus = 'unready' | 'preparing' | 'playable' | 'playing' | 'paused' | 'unplayable';
export type PlaybackErrorCode = 'missing-resource' | 'load-failed';
export type SeekSource = 'slider' | 'skip' | 'transcript' | 'summaryAnchor';

export const PLAYBACK_RATES = [0.5, 0.75, 1, 1.25, 1.5, 2, 3] as const;
export type PlaybackRate = (typeof PLAYBACK_RATES)[number];

export interface PlaybackState {
  fileId?: number;
  status: PlaybackStatus;
  currentTime: number;
  duration: number;
  playbackRate: number;
  pendingSeek?: number;
  errorCode?: PlaybackErrorCode;
  isAutoScroll: boolean;
}

export interface PlaybackFile {
  fileId: number;
  url: string;
}

/** A prepared source: the address the player loads, and what gives it back. */
export interface PlaybackSource {
  src: string;
  release?(): void;
}

export interface PlaybackLog {
  info(line: string): void;
  warn(line: string): void;
}

export interface PlaybackDeps {
  createSound: SoundFactory;
  prepareSource(url: string): Promise<PlaybackSource>;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
  now(): number;
  log: PlaybackLog;
}

export type PlaybackListener = (state: PlaybackState) => void;
export type UnplayableListener = (notice: { fileId: number; errorCode: PlaybackErrorCode }) => void;

const PROGRESS_INTERVAL_MS = 250;
const SEEK_RESUME_FRAMES = 60;

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);
const finiteOr = (value: number, fallback: number) => (Number.isFinite(value) ? value : fallback);
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

const INITIAL: PlaybackState = { status: 'unready', currentTime: 0, duration: 0, playbackRate: 1, isAutoScroll: true };

export class PlaybackController {
  private state: PlaybackState = { ...INITIAL };
  private readonly listeners = new Set<PlaybackListener>();
  private readonly unplayableListeners = new Set<UnplayableListener>();
  private generation = 0;
  private file: PlaybackFile | undefined;
  private sound: Sound | undefined;
  private source: PlaybackSource | undefined;
  private soundId: number | undefined;
  private frame: number | undefined;
  private lastProgressAt = 0;
  private playRequestedAt: number | undefined;
  private seekWhilePlaying = false;
  private readonly noticed = new Set<string>();
  private readonly loggedStatuses = new Set<string>();

  constructor(private readonly deps: PlaybackDeps) {}

  getState(): PlaybackState {
    return this.state;
  }

  subscribe(listener: PlaybackListener): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  /** Told once for each file and error code that leaves the file unplayable. */
  onUnplayable(listener: UnplayableListener): () => void {
    this.unplayableListeners.add(listener);
    return () => void this.unplayableListeners.delete(listener);
  }

  private log(event: string, detail: Record<string, unknown>, level: 'info' | 'warn' = 'info') {
    this.deps.log[level](`[playback] ${event} ${JSON.stringify(detail)}`);
  }

  private set(patch: Partial<PlaybackState>) {
    const next = { ...this.state, ...patch };
    for (const key of Object.keys(patch) as (keyof PlaybackState)[]) if (patch[key] === undefined) delete next[key];
    const statusChanged = next.status !== this.state.status || next.errorCode !== this.state.errorCode;
    this.state = next;
    if (statusChanged) this.statusChanged();
    for (const listener of [...this.listeners]) listener(this.state);
  }

  private statusChanged() {
    const { fileId, status, errorCode } = this.state;
    const key = `${fileId}|${status}|${errorCode ?? ''}`;
    if (!this.loggedStatuses.has(key)) {
      this.loggedStatuses.add(key);
      this.log('playback_status_changed', { fileId, status, errorCode }, status === 'unplayable' ? 'warn' : 'info');
    }
    if (status === 'unplayable' && errorCode && fileId !== undefined) {
      const notice = `${fileId}|${errorCode}`;
      if (this.noticed.has(notice)) return;
      this.noticed.add(notice);
      for (const listener of [...this.unplayableListeners]) listener({ fileId, errorCode });
    }
  }

  /** The file to play, or none; the same file and URL again changes nothing. */
  setFile(file: PlaybackFile | undefined): void {
    if (file && this.file && file.fileId === this.file.fileId && file.url === this.file.url) return;
    const hadFile = this.file !== undefined;
    this.file = file;
    const generation = ++this.generation;
    this.disposePlayer(hadFile ? 'switch-file' : 'open-file');
    this.set({ ...INITIAL, fileId: file?.fileId, pendingSeek: undefined, errorCode: undefined });
    if (!file) return;
    if (!file.url) {
      this.missingResource(new Error('Audio URL is empty'));
      return;
    }
    this.set({ status: 'preparing' });
    this.deps.prepareSource(file.url).then(
      (source) => {
        if (generation !== this.generation) {
          this.release(source);
          return;
        }
        this.source = source;
        this.createPlayer(generation, source.src);
      },
      (e) => {
        if (generation === this.generation) this.missingResource(e);
      },
    );
  }

  private missingResource(e: unknown) {
    this.deps.log.warn('Failed to prepare playback source: ' + messageOf(e));
    this.log('playback_missing_resource', { fileId: this.file?.fileId, message: messageOf(e) }, 'warn');
    this.disposePlayer('missing-resource');
    this.set({ status: 'unplayable', errorCode: 'missing-resource' });
  }

  private createPlayer(generation: number, src: string) {
    const current = () => generation === this.generation;
    const sound = this.deps.createSound({
      src,
      rate: this.state.playbackRate,
      events: {
        onload: () => current() && this.loaded(),
        onplay: (id) => current() && this.played(id),
        onpause: () => current() && this.paused(),
        onend: () => current() && this.ended(),
        onseek: () => current() && this.seeked(),
        onloaderror: (e) => current() && this.failed('load', e),
        onplayerror: (e) => current() && this.failed('play', e),
      },
    });
    this.sound = sound;
    sound.load();
  }

  private loaded() {
    const sound = this.sound!;
    const duration = Math.max(0, finiteOr(sound.duration(), 0));
    const position = this.state.pendingSeek !== undefined ? clamp(this.state.pendingSeek, 0, duration) : 0;
    if (position > 0) sound.seek(position);
    sound.rate(this.state.playbackRate);
    this.set({ duration, currentTime: position, pendingSeek: undefined, status: 'playable' });
  }

  private failed(stage: 'load' | 'play', e: unknown) {
    this.deps.log.warn('Failed to start playback: ' + messageOf(e ?? stage));
    this.stopLoop();
    this.set({ status: 'unplayable', errorCode: 'load-failed' });
  }

  play(): void {
    const { status } = this.state;
    if (!this.sound || (status !== 'playable' && status !== 'paused')) return;
    this.playRequestedAt = this.deps.now();
    try {
      const id = status === 'paused' && this.soundId !== undefined ? this.sound.play(this.soundId) : this.sound.play();
      if (id !== undefined) this.soundId = id;
    } catch (e) {
      this.failed('play', e);
    }
  }

  private played(id: number) {
    this.soundId = id;
    const prior = this.state.status;
    if (this.playRequestedAt !== undefined) {
      this.log('playback_play_clicked', { fileId: this.file?.fileId, priorStatus: prior, elapsedMs: Math.round(this.deps.now() - this.playRequestedAt) });
      this.playRequestedAt = undefined;
    }
    this.set({ status: 'playing' });
    this.startLoop();
  }

  pause(): void {
    if (!this.sound || this.state.status !== 'playing') return;
    this.sound.pause();
  }

  private paused() {
    this.stopLoop();
    // A seek pauses the element for a moment: that is no pause of the user's.
    if (this.seekWhilePlaying) return;
    this.set({ status: 'paused', currentTime: this.positionNow() });
  }

  private ended() {
    this.stopLoop();
    this.resetPosition('ended');
  }

  private positionNow(): number {
    const sound = this.sound;
    if (!sound) return this.state.currentTime;
    const p = Math.max(0, finiteOr(sound.position(), 0));
    return this.state.duration > 0 ? Math.min(p, this.state.duration) : p;
  }

  private startLoop() {
    this.stopLoop();
    this.lastProgressAt = this.deps.now();
    const tick = () => {
      this.frame = undefined;
      if (!this.sound || this.state.status !== 'playing') return;
      const now = this.deps.now();
      if (now - this.lastProgressAt >= PROGRESS_INTERVAL_MS) {
        this.lastProgressAt = now;
        this.set({ currentTime: this.positionNow() });
      }
      this.frame = this.deps.requestFrame(tick);
    };
    this.frame = this.deps.requestFrame(tick);
  }

  private stopLoop() {
    if (this.frame !== undefined) this.deps.cancelFrame(this.frame);
    this.frame = undefined;
  }

  seek(seconds: number, source: SeekSource): void {
    const { status, duration, currentTime } = this.state;
    const asked = finiteOr(seconds, 0);
    if (status === 'preparing') {
      this.set({ pendingSeek: Math.max(0, asked) });
      return;
    }
    if (!this.sound || status === 'unready' || status === 'unplayable') return;
    const to = clamp(asked, 0, duration > 0 ? duration : 0);
    const wasPlaying = status === 'playing';
    if (wasPlaying) {
      this.stopLoop();
      this.seekWhilePlaying = true;
    }
    try {
      this.sound.seek(to);
    } catch (e) {
      this.deps.log.warn('Failed to seek playback: ' + messageOf(e));
      this.seekWhilePlaying = false;
      if (wasPlaying && this.sound.playing()) this.startLoop();
      return;
    }
    this.log('playback_seek', { from: currentTime, to, source });
    this.set({ currentTime: to, pendingSeek: undefined });
  }

  private seeked() {
    if (!this.seekWhilePlaying) return;
    this.seekWhilePlaying = false;
    let tries = 0;
    const resume = () => {
      this.frame = undefined;
      if (!this.sound) return;
      if (this.sound.playing()) {
        if (this.state.status !== 'playing') this.set({ status: 'playing' });
        this.startLoop();
      } else if (++tries < SEEK_RESUME_FRAMES) this.frame = this.deps.requestFrame(resume);
      else this.set({ status: 'paused', currentTime: this.positionNow() });
    };
    resume();
  }

  skip(deltaSeconds: number): void {
    this.seek(this.state.currentTime + deltaSeconds, 'skip');
  }

  setPlaybackRate(rate: number): void {
    if (!PLAYBACK_RATES.includes(rate as PlaybackRate)) return;
    const previous = this.state.playbackRate;
    try {
      this.sound?.rate(rate);
    } catch (e) {
      this.deps.log.warn('Failed to set playback rate: ' + messageOf(e));
    }
    this.log('playback_rate_changed', { fileId: this.file?.fileId, from: previous, to: rate });
    this.set({ playbackRate: rate });
  }

  private lastDetailState = '';

  /** What the detail page shows, logged when it changes. */
  logDetailState(detail: { tab: string; transcriptionStatus: string; segmentCount: number }): void {
    const text = JSON.stringify({ fileId: this.file?.fileId, ...detail });
    if (text === this.lastDetailState) return;
    this.lastDetailState = text;
    this.deps.log.info('[playback] playback_detail_state_changed ' + text);
  }

  setAutoScroll(isAutoScroll: boolean): void {
    if (this.state.isAutoScroll !== isAutoScroll) this.set({ isAutoScroll });
  }

  /** Back to the start, the sound kept: the end of playback. */
  resetPosition(reason: string): void {
    const previousTime = this.state.currentTime;
    try {
      if (this.sound && this.state.status === 'playing') this.sound.pause();
      this.sound?.seek(0);
    } catch (e) {
      this.deps.log.warn('Failed to reset playback position: ' + messageOf(e));
    }
    this.stopLoop();
    this.log('playback_stop_reset', { reason, previousTime, previousRate: this.state.playbackRate, nextRate: this.state.playbackRate });
    this.set({ currentTime: 0, status: this.sound && this.state.status !== 'unplayable' ? 'playable' : this.state.status, isAutoScroll: true });
  }

  /** The sound disposed and the state back to no source; the file is
   *  forgotten, so showing it again loads it anew. */
  disposeAndReset(reason: string): void {
    this.file = undefined;
    this.generation++;
    this.disposePlayer(reason);
    this.set({ ...INITIAL, fileId: undefined, pendingSeek: undefined, errorCode: undefined });
  }

  private disposePlayer(reason: string) {
    this.stopLoop();
    const sound = this.sound;
    const previousTime = this.state.currentTime;
    const previousRate = this.state.playbackRate;
    this.sound = undefined;
    this.soundId = undefined;
    this.seekWhilePlaying = false;
    this.playRequestedAt = undefined;
    if (sound) {
      try {
        sound.pause();
        sound.seek(0);
        sound.unload();
      } catch (e) {
        this.deps.log.warn('Failed to dispose playback: ' + messageOf(e));
      }
      this.log('playback_stop_reset', { reason, previousTime, previousRate, nextRate: 1 });
    }
    const source = this.source;
    this.source = undefined;
    if (source) this.release(source);
  }

  private release(source: PlaybackSource) {
    try {
      source.release?.();
    } catch (e) {
      this.deps.log.warn('Failed to revoke playback source: ' + messageOf(e));
    }
  }
}
