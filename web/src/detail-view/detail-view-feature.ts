// The file detail page's part in a window: its texts, and the download
// link of the app with on-device summaries, from the service settings.
import type { FeatureDescriptor } from '../wiring';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';

declare module '../wiring' {
  interface WindowPorts {
    // The app that offers on-device summaries, for the summary tab's copy.
    macDownloadLink?: () => string;
  }
}

export const detailViewFeature: FeatureDescriptor = {
  name: 'detail-view',
  locales: { en, zh, ja },
  steps: {
    ports(ctx) {
      ctx.ports.macDownloadLink = () => ctx.serviceConfig?.links.downloadUrl ?? '';
    },
  },
};
