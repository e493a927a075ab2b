// Schema questions the migrations ask: a table's columns, whether a table
// exists, and adding a column only when it is missing. Table and column
// names here are the program's own constants, never outside input.
import type { SqlPort } from './sql-port';

export async function columnNames(db: SqlPort, table: string): Promise<string[]> {
  const rows = await db.select<{ name: string }>(`PRAGMA table_info(${table})`);
  return rows.map((r) => r.name);
}

export async function hasColumn(db: SqlPort, table: string, column: string): Promise<boolean> {
  return (await columnNames(db, table)).includes(column);
}

/** Runs `statement` (an ALTER TABLE … ADD COLUMN) only when the column is absent. */
export async function addColumnIfMissing(db: SqlPort, table: string, column: string, statement: string): Promise<boolean> {
  if (await hasColumn(db, table, column)) return false;
  await db.execute(statement);
  return true;
}

export async function tableExists(db: SqlPort, name: string): Promise<boolean> {
  const rows = await db.select('SELECT name FROM sqlite_master WHERE type = $1 AND name = $2 LIMIT 1', ['table', name]);
  return rows.length > 0;
}
