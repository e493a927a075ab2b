import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

// Test pages that mount one component of web/src by itself, served by Vite's
// development server beside the built front end; they never enter dist/.
const web = fileURLToPath(new URL('../..', import.meta.url));

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  plugins: [react()],
  server: { fs: { allow: [web] } },
  optimizeDeps: { entries: ['*.html'] },
  logLevel: 'warn',
});
