// The guide's sample recording, "How to use Tavro": added once to an empty
// library at the first start, with a ready transcript and summary that are
// applied when the user asks for them, without the engine or the account
// service. The onboarding state lives in local storage.
//
// Guaranteed: concurrent ensure calls share one run; the sample is created
// at most once per data folder (never again after the user deleted it).
// Thread rule: a page has one thread.
import { GUIDE_PRESET_TITLE, type FileCommandPort } from '../files';
import { logDebug, logInfo } from '../native';
import { readGuidePresetState, writeGuidePresetState, type GuidePresetState } from '../settings';
import type { SummaryCommandPort } from '../summary';
import { parseEngineSegments, type TranscriptionCommandPort } from '../transcription';

export const GUIDE_PRESET_AUDIO_NAME = 'guide-preset-audio.mp3';
export const GUIDE_PRESET_TRANSCRIPT_NAME = 'guide-preset-transcription.txt';
export const GUIDE_PRESET_SUMMARY_NAME = 'guide-preset-summary.txt';

export interface GuidePresetAssets {
  // The audio's bytes; throws when it cannot be loaded.
  loadAudio(): Promise<Blob>;
  transcript: string;
  summary: string;
}

export interface GuidePresetDeps {
  assets: GuidePresetAssets;
  files: () => FileCommandPort | undefined;
  transcription: () => TranscriptionCommandPort | undefined;
  summary: () => SummaryCommandPort | undefined;
  readDuration: (blob: Blob) => Promise<number | undefined>;
  now?: () => number;
}

export type EnsureReply = { status: 'created'; fileId: number } | { status: 'skipped'; reason: 'alreadyGenerated' | 'fileListNotEmpty' };

function required<T>(port: T | undefined, name: string): T {
  if (!port) throw new Error(`Guide preset needs the ${name} port`);
  return port;
}

export class GuidePresetService {
  private ensuring: Promise<EnsureReply> | undefined;

  constructor(private readonly deps: GuidePresetDeps) {}

  private now(): number {
    return (this.deps.now ?? Date.now)();
  }

  getGuideState(): GuidePresetState {
    return readGuidePresetState();
  }

  ensurePresetFile(input: { fileCommandPort?: FileCommandPort } = {}): Promise<EnsureReply> {
    this.ensuring ??= this.ensure(input.fileCommandPort ?? this.deps.files()).finally(() => (this.ensuring = undefined));
    return this.ensuring;
  }

  private async ensure(port: FileCommandPort | undefined): Promise<EnsureReply> {
    const files = required(port, 'file');
    if (readGuidePresetState().hasGeneratedPresetFile) {
      logInfo('[guide-preset] ensure skipped reason=alreadyGenerated');
      return { status: 'skipped', reason: 'alreadyGenerated' };
    }
    const { items } = await files.hydrateForDevice();
    if (items.length > 0) {
      logInfo(`[guide-preset] ensure skipped reason=fileListNotEmpty itemCount=${items.length}`);
      return { status: 'skipped', reason: 'fileListNotEmpty' };
    }
    let audio: Blob;
    try {
      audio = await this.deps.assets.loadAudio();
    } catch {
      throw new Error('Guide preset asset is missing: ' + GUIDE_PRESET_AUDIO_NAME);
    }
    if (audio.size === 0) throw new Error('Guide preset asset is empty: ' + GUIDE_PRESET_AUDIO_NAME);
    if (this.deps.assets.transcript.trim() === '') throw new Error('Guide preset asset is missing: ' + GUIDE_PRESET_TRANSCRIPT_NAME);
    if (this.deps.assets.summary.trim() === '') throw new Error('Guide preset asset is missing: ' + GUIDE_PRESET_SUMMARY_NAME);
    const duration = await this.deps.readDuration(audio).catch(() => undefined);
    const audioFile = new File([audio], GUIDE_PRESET_AUDIO_NAME, { type: audio.type || 'audio/mpeg' });
    const fileId = await files.createGuidePresetFile({
      title: GUIDE_PRESET_TITLE,
      audioFile,
      duration: duration !== undefined && Number.isFinite(duration) && duration > 0 ? duration : 1,
      size: audio.size,
      createdAt: this.now(),
    });
    writeGuidePresetState({ hasGeneratedPresetFile: true, presetFileId: fileId });
    logInfo(`[guide-preset] preset file created id=${fileId}`);
    return { status: 'created', fileId };
  }

  markHomeGuideClicked(fileId: number): GuidePresetState {
    const state = readGuidePresetState();
    return state.presetFileId === fileId ? writeGuidePresetState({ homeGuideClicked: true }) : state;
  }

  markSummaryTabClicked(fileId: number): GuidePresetState {
    const state = readGuidePresetState();
    return state.presetFileId === fileId && state.presetTranscriptCompleted ? writeGuidePresetState({ summaryTabClicked: true }) : state;
  }

  private async assertSample(fileId: number, port: FileCommandPort | undefined): Promise<void> {
    const notFound = () => new Error('Guide preset file not found: ' + fileId);
    if (readGuidePresetState().presetFileId !== fileId) throw notFound();
    const file = await required(port, 'file').loadFileMeta(fileId);
    if (!file?.isGuidePreset) throw notFound();
  }

  async startPresetTranscript(input: { fileId: number; fileCommandPort?: FileCommandPort; transcriptionCommandPort?: TranscriptionCommandPort }): Promise<GuidePresetState> {
    const { fileId } = input;
    await this.assertSample(fileId, input.fileCommandPort ?? this.deps.files());
    const segments = parseEngineSegments(this.deps.assets.transcript);
    if (!segments.some((s) => s.text.trim() !== '')) throw new Error('Guide preset transcript content is empty');
    await required(input.transcriptionCommandPort ?? this.deps.transcription(), 'transcription').applyGuidePresetTranscript({
      fileId,
      segments,
      language: 'en',
      generatedAt: this.now(),
    });
    logDebug(`[guide-preset] preset transcript applied fileId=${fileId}`);
    return writeGuidePresetState({ presetTranscriptCompleted: true, summaryTabClicked: false });
  }

  async startPresetSummary(input: { fileId: number; fileCommandPort?: FileCommandPort; summaryCommandPort?: SummaryCommandPort }): Promise<GuidePresetState> {
    const { fileId } = input;
    const state = readGuidePresetState();
    if (!state.presetTranscriptCompleted) throw new Error('Guide preset transcript is not completed');
    if (!state.summaryTabClicked) throw new Error('Guide preset summary tab is not clicked');
    await this.assertSample(fileId, input.fileCommandPort ?? this.deps.files());
    await required(input.summaryCommandPort ?? this.deps.summary(), 'summary').applyGuidePresetSummary({
      fileId,
      summaryText: this.deps.assets.summary,
      mode: 'cloud',
      generatedAt: this.now(),
    });
    logDebug(`[guide-preset] preset summary applied fileId=${fileId}`);
    return writeGuidePresetState({ presetSummaryCompleted: true, summaryTabClicked: true });
  }
}
