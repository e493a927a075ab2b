// The recorder's words shared by its parts and its callers.
export type AudioSourceMode = 'microphone' | 'system' | 'microphoneAndSystem';
export type RecordingSource = 'microphone' | 'system';

export const AUDIO_SOURCE_MODES: readonly AudioSourceMode[] = ['microphone', 'system', 'microphoneAndSystem'];

/** The sources a mode starts, in the order they start. */
export function sourcesOf(mode: AudioSourceMode): RecordingSource[] {
  if (mode === 'microphone') return ['microphone'];
  if (mode === 'system') return ['system'];
  return ['microphone', 'system'];
}

export const usesMicrophone = (mode: AudioSourceMode): boolean => mode !== 'system';
export const usesSystemAudio = (mode: AudioSourceMode): boolean => mode !== 'microphone';

export const isAudioSourceMode = (v: unknown): v is AudioSourceMode =>
  typeof v === 'string' && (AUDIO_SOURCE_MODES as readonly string[]).includes(v);
