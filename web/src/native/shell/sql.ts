// The shell's SQL service: one database per connection text, values bound
// only as "$n" parameters.
import { invokeCommand } from '../client';

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export const sqlLoad = (db: string) => invokeCommand<string>('plugin:sql|load', { db });
export const sqlExecute = (db: string, query: string, values: unknown[]) =>
  invokeCommand<ExecuteResult>('plugin:sql|execute', { db, query, values });
export const sqlSelect = <T>(db: string, query: string, values: unknown[]) =>
  invokeCommand<T[]>('plugin:sql|select', { db, query, values });
export const sqlClose = (db?: string) => invokeCommand<boolean>('plugin:sql|close', db === undefined ? {} : { db });
