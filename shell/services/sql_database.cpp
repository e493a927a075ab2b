#include "shell/services/sql_database.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <string_view>

#include "base/ascii_case.h"
#include "base/debug_text.h"

namespace shell {
namespace {

constexpr std::string_view kNoAttach = "ATTACH, DETACH and VACUUM INTO are refused";
constexpr std::string_view kNoTokenizer = "fts3_tokenizer is refused";

// Pragmas that would undo a setting of open() or let files go elsewhere.
constexpr std::string_view kRefusedPragmas[] = {"writable_schema", "trusted_schema", "temp_store_directory",
                                                 "data_store_directory"};

std::string error_text(sqlite3* db, std::string_view refused) {
  std::string message = sqlite3_errmsg(db);
  const int code = sqlite3_extended_errcode(db);
  if (!refused.empty() && code == SQLITE_AUTH) message = fmt::format("{} ({})", message, refused);
  return fmt::format("error returned from database: (code: {}) {}", code, tavro::base::shown_text(message));
}

// Each setting with the value it must read back as.
std::expected<void, std::string> configure(sqlite3* db) {
  struct Setting {
    int option;
    int value;
    const char* name;
  };
  static constexpr Setting kSettings[] = {
      {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, "fts3 tokenizer"},
      {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, "extension loading"},
      {SQLITE_DBCONFIG_DEFENSIVE, 1, "defensive mode"},
      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, "trusted schema"},
  };
  for (const auto& s : kSettings) {
    int now = -1;
    if (sqlite3_db_config(db, s.option, s.value, &now) != SQLITE_OK || now != s.value)
      return std::unexpected(fmt::format("cannot set {} on the database", s.name));
  }
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  if (sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, -1) != 0)
    return std::unexpected(std::string("cannot forbid attached databases"));
  return {};
}

}  // namespace

PageDatabase::PageDatabase(sqlite3* db) : db_(db) {}

PageDatabase::~PageDatabase() { sqlite3_close(db_); }

std::expected<std::unique_ptr<PageDatabase>, std::string> PageDatabase::open(const std::string& path) {
  sqlite3* db = nullptr;
  // NOFOLLOW: a link in any part of the path fails the open, so a folder
  // swapped for a link after the caller's check cannot lead elsewhere.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string error = db ? error_text(db, {}) : "error returned from database: (code: 0) out of memory";
    sqlite3_close(db);
    return std::unexpected(error);
  }
  std::unique_ptr<PageDatabase> database(new PageDatabase(db));
  if (auto configured = configure(db); !configured) return std::unexpected(configured.error());
  if (sqlite3_set_authorizer(db, &PageDatabase::authorize, database.get()) != SQLITE_OK)
    return std::unexpected(std::string("cannot install the database's authorizer"));
  sqlite3_busy_timeout(db, 5000);
  return database;
}

std::string PageDatabase::error() const { return error_text(db_, refused_); }

int PageDatabase::authorize(void* self, int action, const char* first, const char* second, const char*,
                            const char*) {
  // SQLite calls this from C: no exception may leave it, and a statement
  // that cannot be judged is refused.
  auto* database = static_cast<PageDatabase*>(self);
  try {
    std::string refused;
    switch (action) {
      case SQLITE_ATTACH:
      case SQLITE_DETACH: refused = kNoAttach; break;
      case SQLITE_FUNCTION:
        if (second && tavro::base::ascii_iequals(second, "fts3_tokenizer")) refused = kNoTokenizer;
        break;
      case SQLITE_PRAGMA:
        for (std::string_view name : kRefusedPragmas)
          if (first && tavro::base::ascii_iequals(first, name)) refused = fmt::format("PRAGMA {} is refused", name);
        break;
      default: break;
    }
    if (refused.empty()) return SQLITE_OK;
    database->refused_ = std::move(refused);
  } catch (...) {
    database->refused_.clear();
  }
  return SQLITE_DENY;
}

}  // namespace shell
