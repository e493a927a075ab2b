// PageDatabase: one SQLite connection that runs the statements pages send,
// with what no page needs taken away, so that a statement can neither reach
// native code nor write a file outside its database:
// - the two-argument fts3_tokenizer() (which takes a function pointer) off,
//   and the function itself refused (its one-argument form hands out a
//   library address);
// - defensive mode on (no writable schema, no writes to shadow tables),
//   schema contents not trusted (no side-effect functions in views and
//   triggers), extension loading off;
// - no attached database (the limit is 0, and ATTACH, DETACH and VACUUM INTO
//   are refused);
// - the pragmas that would undo the above or move the temporary files
//   (writable_schema, trusted_schema, temp_store_directory,
//   data_store_directory) refused.
//
// Guaranteed: a refused statement fails at preparation with SQLite's own
// text ("not authorized to use function: fts3_tokenizer"), followed by what
// was refused where that text does not say it ("not authorized (ATTACH,
// DETACH and VACUUM INTO are refused)"); nothing of it runs and the
// connection stays usable. open()
// fails, and leaves no connection open, when any of the settings cannot be
// made.
// Not guaranteed: that the file is confined; the caller gives a checked
// path (sql_arguments.h).
// Thread rule: one thread at a time (SQLITE_OPEN_NOMUTEX); the connection's
// own thread in the SQL service.
#pragma once

#include <expected>
#include <memory>
#include <string>

struct sqlite3;

namespace shell {

class PageDatabase {
 public:
  // Opens (or creates) the database at `path`, an absolute path without
  // symbolic links (the open fails, with SQLite's "unable to open" text,
  // when one has appeared in it since), or ":memory:".
  static std::expected<std::unique_ptr<PageDatabase>, std::string> open(const std::string& path);
  ~PageDatabase();
  PageDatabase(const PageDatabase&) = delete;
  PageDatabase& operator=(const PageDatabase&) = delete;

  sqlite3* handle() const { return db_; }

  // The connection's last failure: "error returned from database: (code:
  // <extended code>) <message>", with what was refused after a refused
  // statement. SQLite's message may quote the statement: it is shown as
  // base::shown_text shows outside texts.
  std::string error() const;

 private:
  explicit PageDatabase(sqlite3* db);
  static int authorize(void* self, int action, const char* first, const char* second, const char* schema,
                       const char* trigger);

  sqlite3* db_;
  // Why the authorizer last refused a statement; read after SQLITE_AUTH.
  std::string refused_;
};

}  // namespace shell
