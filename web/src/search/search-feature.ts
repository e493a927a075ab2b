// The library search's part in a window: its texts, and the reads it makes
// of transcripts and summaries, declared here as the narrow ports it needs
// and installed by the transcription and summary features (their command
// ports).
import type { FeatureDescriptor } from '../wiring';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';

export interface TranscriptSearchPort {
  searchTextIds(keyword: string): Promise<number[]>;
  hydrateFile(input: { fileId: number; resultVersion?: number }): Promise<{ segments: ReadonlyArray<{ text: string }> } | undefined>;
}

export interface SummarySearchPort {
  searchSummaryIds(keyword: string): Promise<number[]>;
  loadSummaryDetail(fileId: number): Promise<{ summaryText: string } | undefined>;
}

declare module '../wiring' {
  interface WindowPorts {
    transcriptSearch?: TranscriptSearchPort;
    summarySearch?: SummarySearchPort;
  }
}

export const searchFeature: FeatureDescriptor = { name: 'search', locales: { en, zh, ja } };
