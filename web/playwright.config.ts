import { defineConfig } from '@playwright/test';

// Pages alone, in Debian's Chromium, against `vite preview` of the built
// front end; the native side is a fake that each test puts in place.
// Workers inherit the environment, so they agree on the port the main process picked.
const port = Number((process.env.TAVRO_PW_PORT ??= String(4173 + (process.pid % 1000))));
// The test pages of e2e/pages, one component each, from Vite's development server.
const pagesPort = Number((process.env.TAVRO_PW_PAGES_PORT ??= String(port + 1000)));
const pagesURL = `http://127.0.0.1:${pagesPort}`;

export default defineConfig({
  testDir: 'e2e',
  // A loaded 2-core machine builds a test page on its first request for many seconds.
  timeout: 90_000,
  workers: 2,
  reporter: 'list',
  use: {
    baseURL: `http://127.0.0.1:${port}`,
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync'],
    },
  },
  webServer: [
    {
      command: `npx vite preview --host 127.0.0.1 --port ${port} --strictPort`,
      url: `http://127.0.0.1:${port}`,
      reuseExistingServer: false,
    },
    {
      command: `npx vite --config e2e/pages/vite.config.ts --host 127.0.0.1 --port ${pagesPort} --strictPort`,
      url: `${pagesURL}/markdown-editor.html`,
      reuseExistingServer: false,
    },
  ],
});
