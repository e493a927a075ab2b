// The about page's service in the main and settings windows, over the
// service configuration and the session's owner.
import type { FeatureDescriptor } from '../wiring';
import { AboutService } from './about-service';

declare module '../wiring' {
  interface WindowPorts {
    about?: AboutService;
  }
}

export const aboutFeature: FeatureDescriptor = {
  name: 'about',
  steps: {
    ports(ctx) {
      const config = ctx.serviceConfig;
      if (!config || (ctx.role !== 'main' && ctx.role !== 'setting')) return;
      ctx.ports.about = new AboutService({
        config,
        discardSession: async () => {
          const commands = ctx.ports.authCommands;
          if (!commands) throw new Error('about: the window has no auth commands');
          await commands.discardSession();
        },
      });
    },
  },
};
