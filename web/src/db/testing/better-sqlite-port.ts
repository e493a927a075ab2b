// A SqlPort over better-sqlite3 on a real file, for the unit tests: values
// are bound as the shell's service binds them ("$n" is the n-th value;
// flags as 0/1, lists and objects as their JSON text, undefined as null).
import Database from 'better-sqlite3';
import type { ExecuteResult, Row, SqlPort, SqlValue } from '../sql-port';

function bound(values: SqlValue[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  values.forEach((v, i) => {
    let x: unknown = v;
    if (v === undefined || v === null) x = null;
    else if (typeof v === 'boolean') x = v ? 1 : 0;
    else if (typeof v === 'object') x = JSON.stringify(v);
    out[String(i + 1)] = x;
  });
  return out;
}

export class BetterSqlitePort implements SqlPort {
  readonly db: Database.Database;
  // Statements seen, in order, for tests that count or fail them.
  readonly log: string[] = [];
  // When it answers an Error for a statement, the statement fails with it.
  failWhen: ((query: string) => Error | undefined) | undefined;

  constructor(readonly path: string) {
    this.db = new Database(path);
  }

  private prepare(query: string): Database.Statement | undefined {
    this.log.push(query);
    const injected = this.failWhen?.(query);
    if (injected) throw injected;
    try {
      return this.db.prepare(query);
    } catch (e) {
      // A script of several statements runs whole, as the service runs it.
      if (e instanceof Error && /more than one statement/.test(e.message)) return undefined;
      throw e;
    }
  }

  async execute(query: string, values: SqlValue[] = []): Promise<ExecuteResult> {
    const statement = this.prepare(query);
    if (!statement) {
      if (values.length) throw new Error('values for a script of several statements are not supported here');
      this.db.exec(query);
      return { rowsAffected: 0, lastInsertId: 0 };
    }
    const args = values.length ? [bound(values)] : [];
    if (statement.reader) {
      statement.all(...args);
      return { rowsAffected: 0, lastInsertId: 0 };
    }
    const r = statement.run(...args);
    return { rowsAffected: r.changes, lastInsertId: Number(r.lastInsertRowid) };
  }

  async select<T extends Row = Row>(query: string, values: SqlValue[] = []): Promise<T[]> {
    const statement = this.prepare(query);
    if (!statement) throw new Error('select takes one statement');
    const args = values.length ? [bound(values)] : [];
    if (!statement.reader) {
      statement.run(...args);
      return [];
    }
    return statement.all(...args) as T[];
  }

  close(): void {
    this.db.close();
  }
}
