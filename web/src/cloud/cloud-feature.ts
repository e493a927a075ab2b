// The cloud adapters' part in main-page's start-up: the summary adapter,
// and the transcription adapter made for the language list the
// transcription settings own.
import { nativeAccountLog, nativeHttp } from '../account';
import type { FeatureDescriptor } from '../wiring';
import { createCloudSummaryAdapter, type CloudSummaryAdapter } from './cloud-summary';
import { createCloudTranscriptionApi, type CloudTranscriptionApi } from './cloud-transcription-api';

declare module '../wiring' {
  interface WindowPorts {
    // main-page, from the ports phase on.
    cloudSummaryAdapter?: CloudSummaryAdapter;
    cloudTranscriptionApiFor?: (isSupportedLanguage: (code: string) => boolean) => CloudTranscriptionApi;
  }
}

export const cloudFeature: FeatureDescriptor = {
  name: 'cloud',
  steps: {
    ports(ctx) {
      const client = ctx.ports.accountClient;
      if (!ctx.isMain || !client) return;
      ctx.ports.cloudSummaryAdapter = createCloudSummaryAdapter({ client, log: nativeAccountLog });
      ctx.ports.cloudTranscriptionApiFor = (isSupportedLanguage) =>
        createCloudTranscriptionApi({ client, http: nativeHttp, isSupportedLanguage, log: nativeAccountLog });
    },
  },
};
