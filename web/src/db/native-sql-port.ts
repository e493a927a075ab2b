// The shell's SQL service as a SqlPort: one connection text, loaded on first
// use and kept for the life of the window.
import { sqlExecute, sqlLoad, sqlSelect } from '../native';
import { sqlError, type ExecuteResult, type Row, type SqlPort, type SqlValue } from './sql-port';

export const DATABASE_CONNECTION = 'sqlite:tavro.db';

// JSON carries no undefined; the service binds null for it.
const values = (v: SqlValue[]) => v.map((x) => (x === undefined ? null : x));

export class NativeSqlPort implements SqlPort {
  private loaded: Promise<unknown> | undefined;

  constructor(private readonly connection: string = DATABASE_CONNECTION) {}

  private load(): Promise<unknown> {
    this.loaded ??= sqlLoad(this.connection).catch((e) => {
      this.loaded = undefined;
      throw sqlError(e);
    });
    return this.loaded;
  }

  async execute(query: string, v: SqlValue[] = []): Promise<ExecuteResult> {
    await this.load();
    return sqlExecute(this.connection, query, values(v)).catch((e) => {
      throw sqlError(e);
    });
  }

  async select<T extends Row = Row>(query: string, v: SqlValue[] = []): Promise<T[]> {
    await this.load();
    return sqlSelect<T>(this.connection, query, values(v)).catch((e) => {
      throw sqlError(e);
    });
  }
}
