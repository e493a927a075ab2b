// The phone transfer's part in "main-page": the receiver session behind the
// "Receive File" dialog, and its texts.
import type { FeatureDescriptor } from '../wiring';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';
import { ReceiveSession } from './receive-session';

declare module '../wiring' {
  interface WindowPorts {
    phoneReceive?: ReceiveSession;
  }
}

export const phoneTransferFeature: FeatureDescriptor = {
  name: 'phoneTransfer',
  locales: { en, zh, ja },
  steps: {
    services(ctx) {
      ctx.ports.phoneReceive = new ReceiveSession({ fileCommandPort: () => ctx.ports.fileCommandPort });
    },
  },
};
