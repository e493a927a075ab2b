// The service configuration's part in a window's start-up: read once, at
// the start of the ports phase, before any feature that calls a service.
import type { FeatureDescriptor } from '../wiring';
import { loadServiceConfig } from './load-service-config';
import type { ServiceConfig } from './service-config';

declare module '../wiring' {
  interface StartupContext {
    // From the ports phase on.
    serviceConfig?: ServiceConfig;
  }
}

export const configFeature: FeatureDescriptor = {
  name: 'config',
  steps: {
    async ports(ctx) {
      ctx.serviceConfig = await loadServiceConfig();
    },
  },
};
