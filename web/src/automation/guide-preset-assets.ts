// The sample's files as the front end ships them: the audio as an asset of
// the build (loaded from the window's own address), the transcript and the
// summary as texts.
import audioUrl from './guide-preset/guide-preset-audio.mp3';
import summary from './guide-preset/guide-preset-summary.txt?raw';
import transcript from './guide-preset/guide-preset-transcription.txt?raw';
import type { GuidePresetAssets } from './guide-preset-service';

export const GUIDE_PRESET_AUDIO_URL: string = audioUrl;

export const bundledGuidePresetAssets: GuidePresetAssets = {
  async loadAudio() {
    const response = await fetch(audioUrl);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return response.blob();
  },
  transcript,
  summary,
};
