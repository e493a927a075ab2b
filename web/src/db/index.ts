// The local database as the rest of the front end uses it: the SQL port (the
// shell's service; better-sqlite3 in testing/), the repositories' one-time
// initialisation with the schema and its migrations, and the stored form of
// flags.
export { DATABASE_CONNECTION, NativeSqlPort } from './native-sql-port';
export { sqlError, type ExecuteResult, type Row, type SqlPort, type SqlValue } from './sql-port';
export {
  createRepositories,
  REPOSITORY_ORDER,
  type Repositories,
  type RepositoryName,
  type RepositoryStep,
} from './repositories';
export type { RepositoryInit } from './repository-init';
export { storedFlag, SWITCH_OFF, SWITCH_ON } from './flags';
export { promptVariant, type PromptVariant } from './prompt-variant';
