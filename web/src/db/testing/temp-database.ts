// A database file in a fresh temporary folder for one test, optionally
// built from a fixture script first (an older program's database).
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BetterSqlitePort } from './better-sqlite-port';

export interface TempDatabase {
  port: BetterSqlitePort;
  path: string;
  remove(): void;
}

export function tempDatabase(fixture?: string): TempDatabase {
  const dir = mkdtempSync(join(tmpdir(), 'tavro-db-'));
  const path = join(dir, 'tavro.db');
  const port = new BetterSqlitePort(path);
  if (fixture) port.db.exec(readFileSync(new URL(`../fixtures/${fixture}`, import.meta.url), 'utf8'));
  return {
    port,
    path,
    remove() {
      port.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** The schema and every row of every table, to compare two states whole. */
export function dumpDatabase(port: BetterSqlitePort) {
  const schema = port.db
    .prepare("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name")
    .all() as Array<{ type: string; name: string }>;
  const rows: Record<string, unknown[]> = {};
  for (const t of schema.filter((s) => s.type === 'table')) rows[t.name] = port.db.prepare(`SELECT * FROM "${t.name}"`).all();
  return { schema, rows };
}
