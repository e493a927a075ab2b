// The database as the repositories see it: statements with values bound only
// as "$1" … "$n" parameters. Two implementations: the shell's SQL service
// (native-sql-port.ts) and, for the unit tests, better-sqlite3 on a real file
// (testing/better-sqlite-port.ts).
//
// Guaranteed: a failure rejects with an Error whose message is the
// database's text; statements run one after the other in call order.

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

// null, flags, numbers, texts; lists and objects go as their JSON text.
export type SqlValue = unknown;
export type Row = Record<string, unknown>;

export interface SqlPort {
  execute(query: string, values?: SqlValue[]): Promise<ExecuteResult>;
  select<T extends Row = Row>(query: string, values?: SqlValue[]): Promise<T[]>;
}

/** An Error carrying the text of whatever the database side threw. */
export function sqlError(e: unknown): Error {
  return e instanceof Error ? e : new Error(typeof e === 'string' ? e : JSON.stringify(e));
}
