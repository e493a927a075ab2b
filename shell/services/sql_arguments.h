// The SQL service's argument reader: the database a page names, the
// statements and the values of an "execute" or "select", and the binding of
// those values to a prepared statement's parameters.
//
// Guaranteed: the error texts are one line and quote a page's text as
// base::shown_text shows it (cut short, control characters escaped);
// - database_name: "sqlite:<name>" with <name> a plain relative path (no
//   "." or "..", not absolute, no NUL); else "invalid database path: <db>";
// - database_file: the name's file in the data folder with its links
//   resolved beneath the folder (platform/confined_fs); a name that leads
//   out of the folder, names the folder itself or ends in a dangling link
//   fails as database_name does;
// - read_statement: a text "query" without NUL characters (SQLite would end
//   the statements there) and "values" a list, null or absent;
// - bind_values: "$N" and "?NNN" take the N-th value, a bare "?" the next
//   one; a parameter without a value fails ("no value for parameter $3"),
//   a named one (":name", "@name", "$name") is refused.
// Pure, except database_file, which makes the name's folders; any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/plugin_call.h"

struct sqlite3_stmt;

namespace shell {

class PageDatabase;

// The <name> of "sqlite:<name>", relative.
std::expected<std::filesystem::path, std::string> database_name(std::string_view db);
// The file that `name` (database_name's of `db`) names below `data_dir`
// (the application's data folder), canonical, once its folders are made
// beneath the data folder.
std::expected<std::filesystem::path, std::string> database_file(const std::filesystem::path& data_dir,
                                                                const std::filesystem::path& name,
                                                                std::string_view db);

struct StatementArgs {
  std::string query;
  Json values = Json::array();  // a list, or null for none
};
std::expected<StatementArgs, std::string> read_statement(const Json& args, std::string_view operation);

std::expected<void, std::string> bind_values(const PageDatabase& db, sqlite3_stmt* stmt, const Json& values);

}  // namespace shell
