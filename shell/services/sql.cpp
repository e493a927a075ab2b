#include "shell/services/sql.h"

#include <sqlite3.h>

#include <charconv>
#include <condition_variable>
#include <deque>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "shell/app_handle.h"
#include "shell/plugin_call.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kPrefix = "sqlite:";

// One open database and the thread that runs its statements.
class Connection {
 public:
  explicit Connection(fs::path path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~Connection() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  // Runs `task` with the database handle on the connection's thread (null
  // when the database could not be opened; `open_error` says why).
  void post(std::function<void(sqlite3* db, const std::string& open_error)> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    sqlite3* db = nullptr;
    std::string open_error;
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      open_error = fmt::format("error returned from database: (code: {}) {}", db ? sqlite3_extended_errcode(db) : 0,
                               db ? sqlite3_errmsg(db) : "out of memory");
      sqlite3_close(db);
      db = nullptr;
    } else {
      sqlite3_busy_timeout(db, 5000);
    }
    for (;;) {
      std::function<void(sqlite3*, const std::string&)> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) break;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task(db, open_error);
    }
    sqlite3_close(db);
  }

  fs::path path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void(sqlite3*, const std::string&)>> tasks_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts when the rest is ready
};

std::string db_error(sqlite3* db) {
  return fmt::format("error returned from database: (code: {}) {}", sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

// Binds every parameter of `stmt` from `values`.
std::expected<void, std::string> bind(sqlite3* db, sqlite3_stmt* stmt, const Json& values) {
  const int count = sqlite3_bind_parameter_count(stmt);
  std::size_t next = 0;
  for (int i = 1; i <= count; ++i) {
    const char* raw = sqlite3_bind_parameter_name(stmt, i);
    std::size_t index = next++;
    if (raw) {
      std::string_view name = raw;
      std::size_t number = 0;
      const char* digits = name.data() + 1;
      const char* end = name.data() + name.size();
      if ((name[0] != '$' && name[0] != '?') || name.size() < 2 ||
          std::from_chars(digits, end, number).ptr != end || number == 0)
        return std::unexpected(fmt::format("unsupported parameter {}: values are bound as $1, $2, …", name));
      index = number - 1;
    }
    if (!values.is_array() || index >= values.size())
      return std::unexpected(fmt::format("no value for parameter {}", raw ? raw : "?"));
    const Json& v = values[index];
    int rc = SQLITE_OK;
    if (v.is_null()) rc = sqlite3_bind_null(stmt, i);
    else if (v.is_boolean()) rc = sqlite3_bind_int(stmt, i, v.get<bool>() ? 1 : 0);
    else if (v.is_number_integer() && (!v.is_number_unsigned() || v.get<std::uint64_t>() <= INT64_MAX))
      rc = sqlite3_bind_int64(stmt, i, v.get<std::int64_t>());
    else if (v.is_number()) rc = sqlite3_bind_double(stmt, i, v.get<double>());
    else if (v.is_string()) {
      const auto& text = v.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(stmt, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      const std::string text = json_text(v);
      rc = sqlite3_bind_text64(stmt, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return std::unexpected(db_error(db));
  }
  return {};
}

Json column_value(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return Json(static_cast<std::int64_t>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT: return Json(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return Json(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
      Json bytes = Json::array();
      for (int k = 0; k < sqlite3_column_bytes(stmt, column); ++k) bytes.push_back(data[k]);
      return bytes;
    }
    default: return Json(nullptr);
  }
}

// Runs every statement of `query`; collects the rows when `rows` is given.
std::expected<Json, std::string> run_query(sqlite3* db, const std::string& query, const Json& values, Json* rows) {
  const char* rest = query.c_str();
  const char* end = rest + query.size();
  std::int64_t affected = 0;
  while (rest < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, rest, static_cast<int>(end - rest), &stmt, &tail) != SQLITE_OK)
      return std::unexpected(db_error(db));
    rest = tail;
    if (!stmt) continue;  // white space or a comment
    if (auto bound = bind(db, stmt, values); !bound) {
      sqlite3_finalize(stmt);
      return std::unexpected(bound.error());
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (!rows) continue;
      Json row = Json::object();
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) row[sqlite3_column_name(stmt, c)] = column_value(stmt, c);
      rows->push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      std::string error = db_error(db);
      sqlite3_finalize(stmt);
      return std::unexpected(error);
    }
    if (!sqlite3_stmt_readonly(stmt)) affected += sqlite3_changes(db);
    sqlite3_finalize(stmt);
  }
  if (rows) return *rows;
  Json out;
  out["rowsAffected"] = affected;
  out["lastInsertId"] = static_cast<std::int64_t>(sqlite3_last_insert_rowid(db));
  return out;
}

std::expected<fs::path, std::string> database_path(const AppHandle& app, const std::string& db) {
  if (!db.starts_with(kPrefix)) return std::unexpected("invalid database path: " + db);
  const fs::path name = db.substr(kPrefix.size());
  bool plain = !name.empty() && name.is_relative() && db.find('\0') == std::string::npos;
  for (const auto& part : name)
    if (part == ".." || part == ".") plain = false;
  if (!plain) return std::unexpected("invalid database path: " + db);
  return app.app_data_dir() / name;
}

class SqlService : public Service {
 public:
  std::string_view name() const override { return "sql"; }
  std::expected<void, std::string> init(AppHandle&) override { return {}; }

  bool call(PluginCall& call) override {
    const std::string& op = call.operation;
    if (op != "load" && op != "execute" && op != "select" && op != "close") return false;
    auto args = call.args();
    if (!args) {
      call.reject(args.error());
      return true;
    }
    if (op == "close") {
      close(call, *args);
      return true;
    }
    auto db = text_arg(*args, op, "db");
    if (!db) {
      call.reject(db.error());
      return true;
    }
    if (op == "load") {
      load(call, *db);
      return true;
    }
    auto found = connections_.find(*db);
    if (found == connections_.end()) {
      call.reject("database " + *db + " is not loaded");
      return true;
    }
    auto query = text_arg(*args, op, "query");
    if (!query) {
      call.reject(query.error());
      return true;
    }
    Json values = args->contains("values") ? (*args)["values"] : Json::array();
    if (!values.is_array() && !values.is_null()) {
      call.reject(invalid_args(op, "values", "expected a list"));
      return true;
    }
    const bool select = op == "select";
    found->second->post([call, query = *query, values = std::move(values), select](sqlite3* handle,
                                                                                    const std::string& open_error) {
      if (!handle) return call.reject(open_error);
      Json rows = Json::array();
      call.finish(run_query(handle, query, values, select ? &rows : nullptr));
    });
    return true;
  }

 private:
  void load(PluginCall& call, const std::string& db) {
    auto path = database_path(*call.app, db);
    if (!path) return call.reject(path.error());
    auto& connection = connections_[db];
    if (!connection) connection = std::make_unique<Connection>(*path);
    // Answered from the connection's thread once the database is open.
    connection->post([call, db](sqlite3* handle, const std::string& open_error) {
      if (!handle) return call.reject(open_error);
      call.resolve(db);
    });
  }

  void close(PluginCall& call, const Json& args) {
    auto db = optional_text_arg(args, call.operation, "db");
    if (!db) return call.reject(db.error());
    bool closed = false;
    if (*db) {
      closed = connections_.erase(**db) > 0;
    } else {
      closed = !connections_.empty();
      connections_.clear();
    }
    call.resolve(closed);
  }

  // Main thread only; a connection's destructor lets its queued statements
  // finish first.
  std::map<std::string, std::unique_ptr<Connection>, std::less<>> connections_;
};

}  // namespace

std::unique_ptr<Service> make_sql_service() { return std::make_unique<SqlService>(); }

}  // namespace shell
