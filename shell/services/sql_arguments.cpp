#include "shell/services/sql_arguments.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <fmt/format.h>

#include "base/debug_text.h"
#include "platform/confined_fs/confined_root.h"
#include "shell/services/sql_database.h"

namespace shell {

namespace fs = std::filesystem;
using tavro::base::shown_text;
using tavro::platform::ConfinedRoot;

namespace {

constexpr std::string_view kPrefix = "sqlite:";

std::unexpected<std::string> invalid_path(std::string_view db) {
  return std::unexpected("invalid database path: " + shown_text(db));
}

// A confined open's failure: leaving the folder is an invalid path; the
// system's errors keep their text.
std::unexpected<std::string> refusal(std::string_view db, const std::error_code& error) {
  if (error.category() == tavro::platform::confined_error_category()) return invalid_path(db);
  return std::unexpected(fmt::format("invalid database path: {}: {}", shown_text(db), error.message()));
}

}  // namespace

std::expected<fs::path, std::string> database_name(std::string_view db) {
  if (!db.starts_with(kPrefix) || db.find('\0') != std::string_view::npos) return invalid_path(db);
  const fs::path name(db.substr(kPrefix.size()));
  if (name.empty() || !name.is_relative()) return invalid_path(db);
  for (const auto& part : name)
    if (part == ".." || part == ".") return invalid_path(db);
  return name;
}

std::expected<fs::path, std::string> database_file(const fs::path& data_dir, const fs::path& name,
                                                   std::string_view db) {
  // The name was checked by its text; here it is checked by where it leads:
  // a link in the data folder must not take the file elsewhere.
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  auto root = ConfinedRoot::open(data_dir);
  if (!root) return std::unexpected(fmt::format("cannot open the data folder: {}", root.error().message()));
  const fs::path folder = name.parent_path();
  if (!folder.empty()) {
    if (auto made = root->make_directory(folder, true); !made) return refusal(db, made.error());
  }
  auto file = root->confined_path(name);
  if (!file) return refusal(db, file.error());
  if (*file == root->path()) return invalid_path(db);
  return *file;
}

std::expected<StatementArgs, std::string> read_statement(const Json& args, std::string_view operation) {
  auto query = text_arg(args, operation, "query");
  if (!query) return std::unexpected(query.error());
  if (query->find('\0') != std::string::npos)
    return std::unexpected(invalid_args(operation, "query", "a NUL character in the statements"));
  StatementArgs out{std::move(*query)};
  if (auto it = args.find("values"); it != args.end()) {
    if (!it->is_array() && !it->is_null()) return std::unexpected(invalid_args(operation, "values", "expected a list"));
    out.values = *it;
  }
  return out;
}

namespace {

// The index into the values of the parameter named `name` ("$2", "?2"), or
// nothing for a name of another form.
std::optional<std::size_t> value_index(std::string_view name) {
  if (name.size() < 2 || (name[0] != '$' && name[0] != '?')) return std::nullopt;
  std::size_t number = 0;
  const char* end = name.data() + name.size();
  const auto read = std::from_chars(name.data() + 1, end, number);
  if (read.ec != std::errc() || read.ptr != end || number == 0) return std::nullopt;
  return number - 1;
}

}  // namespace

std::expected<void, std::string> bind_values(const PageDatabase& db, sqlite3_stmt* stmt, const Json& values) {
  const int count = sqlite3_bind_parameter_count(stmt);
  std::size_t next = 0;
  for (int i = 1; i <= count; ++i) {
    const char* raw = sqlite3_bind_parameter_name(stmt, i);
    std::size_t index = next++;
    if (raw) {
      auto numbered = value_index(raw);
      if (!numbered)
        return std::unexpected(
            fmt::format("unsupported parameter {}: values are bound as $1, $2, …", shown_text(raw)));
      index = *numbered;
    }
    if (!values.is_array() || index >= values.size())
      return std::unexpected(fmt::format("no value for parameter {}", raw ? shown_text(raw) : "?"));
    const Json& v = values[index];
    int rc = SQLITE_OK;
    if (v.is_null()) {
      rc = sqlite3_bind_null(stmt, i);
    } else if (v.is_boolean()) {
      rc = sqlite3_bind_int(stmt, i, v.get<bool>() ? 1 : 0);
    } else if (v.is_number_integer() && (!v.is_number_unsigned() || v.get<std::uint64_t>() <= INT64_MAX)) {
      rc = sqlite3_bind_int64(stmt, i, v.get<std::int64_t>());
    } else if (v.is_number()) {
      rc = sqlite3_bind_double(stmt, i, v.get<double>());
    } else if (v.is_string()) {
      const auto& text = v.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(stmt, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      const std::string text = json_text(v);
      rc = sqlite3_bind_text64(stmt, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return std::unexpected(db.error());
  }
  return {};
}

}  // namespace shell
