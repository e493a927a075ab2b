// Feeds arbitrary bytes, as the argument text of a page's "plugin:sql|select"
// or "plugin:sql|execute" (the first byte picks which), to the SQL service's
// argument reader, and runs what it accepts on a fresh in-memory database
// opened as the pages' databases are. Stops at the first broken promise:
// - every refusal (of the arguments, the database name, the statements or
//   by the database) is one line of bounded size;
// - an accepted database name is relative and never climbs out of the
//   data folder by its text;
// - an answer is one JSON value within the reply bound;
// - afterwards no database is attached and none of the settings that keep
//   statements from native code is undone.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/plugin_call.h"
#include "shell/services/sql_arguments.h"
#include "shell/services/sql_database.h"
#include "shell/services/sql_statements.h"

namespace {

constexpr std::size_t kReplyLimit = std::size_t{1} << 20;
// The longest text or blob a statement may make: small enough that the rows
// an endless "execute" steps through before it is interrupted stay cheap,
// large enough that a few rows pass the reply limit.
constexpr int kLongestValue = 128 << 10;
constexpr std::size_t kLongestError = 4096;
// Progress callbacks (each after 100 virtual machine steps) before a
// statement is interrupted, so that an endless query ends soon.
constexpr int kProgressSteps = 100;
constexpr int kMostProgressCalls = 200;

[[noreturn]] void broken() { std::abort(); }

void check_error(const std::string& text) {
  if (text.empty() || text.size() > kLongestError || text.find('\n') != std::string::npos) broken();
}

// An accepted name, put below a folder, stays below it by its text (links
// are database_file's to judge).
void check_name(const std::string& db) {
  auto name = shell::database_name(db);
  if (!name) return check_error(name.error());
  const std::string placed = (std::filesystem::path("/data") / *name).lexically_normal().string();
  if (!placed.starts_with("/data/") || placed.size() == 6) broken();
}

int interrupt_after(void* calls) { return ++*static_cast<int*>(calls) > kMostProgressCalls; }

int setting(sqlite3* db, int option) {
  int now = -1;
  if (sqlite3_db_config(db, option, -1, &now) != SQLITE_OK) broken();
  return now;
}

void check_still_confined(sqlite3* db) {
  if (setting(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER) != 0 || setting(db, SQLITE_DBCONFIG_DEFENSIVE) != 1 ||
      setting(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA) != 0 || setting(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION) != 0)
    broken();
  // "main" and "temp" only.
  if (sqlite3_db_name(db, 2) != nullptr) broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool select = (data[0] & 1) != 0;
  shell::PluginCall call;
  call.operation = select ? "select" : "execute";
  call.payload = std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  auto args = call.args();
  if (!args) {
    check_error(args.error());
    return 0;
  }
  auto db = shell::text_arg(*args, call.operation, "db");
  if (db) check_name(*db);
  else check_error(db.error());
  auto statements = shell::read_statement(*args, call.operation);
  if (!statements) {
    check_error(statements.error());
    return 0;
  }
  auto database = shell::PageDatabase::open(":memory:");
  if (!database) broken();
  sqlite3* handle = (*database)->handle();
  // Room for what a small input can ask for, not for gigabyte blobs.
  sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, kLongestValue);
  int calls = 0;
  sqlite3_progress_handler(handle, kProgressSteps, interrupt_after, &calls);
  auto answer = shell::run_statements(**database, *statements,
                                      select ? shell::StatementsReply::Select : shell::StatementsReply::Execute,
                                      kReplyLimit);
  if (answer) {
    if (answer->size() > kReplyLimit + 1) broken();
    if (shell::Json::parse(*answer, nullptr, false).is_discarded()) broken();
  } else {
    check_error(answer.error());
  }
  check_still_confined(handle);
  return 0;
}
