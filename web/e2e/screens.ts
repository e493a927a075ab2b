// Where the page tests leave the screenshots a person looks at.
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function screenPath(name: string): string {
  const dir = process.env.TAVRO_SCREENS_DIR ?? join(tmpdir(), 'tavro-screens');
  mkdirSync(dir, { recursive: true });
  return join(dir, name);
}
