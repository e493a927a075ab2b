/*
 * Runs the pages' SQL on one thread per loaded database. SqlService checks a call on the main
 * thread and queues a task on the Connection found under the page's own database text; the task
 * runs the statements and answers the call from that thread. "load" must come before "execute" or
 * "select". Tasks of one connection run in the order they were queued, while different connections
 * do not wait for each other.
 */
#include "shell/services/sql.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "base/debug_text.h"
#include "shell/app_handle.h"
#include "shell/plugin_call.h"
#include "shell/services/sql_arguments.h"
#include "shell/services/sql_database.h"
#include "shell/services/sql_statements.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// One open database and the thread that runs its statements.
class Connection {
 public:
  using Task = std::function<void(const PageDatabase* db, const std::string& open_error)>;

  // Returns before the database is open: opening happens on the new thread, and a failure reaches
  // the tasks as open_error.
  explicit Connection(fs::path path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~Connection() {
    {
      std::lock_guard lock(mutex_);
      // Set under the lock, so the worker cannot miss it between testing its condition and going
      // to sleep.
      stopping_ = true;
    }
    wake_.notify_one();
    // Blocks until the queue is drained, because run leaves its loop only when no task is left.
    thread_.join();
  }

  // Runs `task` with the database on the connection's thread (null when the
  // database could not be opened; `open_error` says why).
  void post(Task task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    auto opened = PageDatabase::open(path_.string());
    const std::string open_error = opened ? std::string() : opened.error();
    // Local to the thread, so the database is opened, used and closed on the same one.
    const std::unique_ptr<PageDatabase> db = opened ? std::move(*opened) : nullptr;
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        // An empty queue after the wait means stopping_ is set. With tasks still queued the loop
        // goes on, so their calls get an answer even during a close.
        if (tasks_.empty()) break;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs without the lock, so post does not wait for a long statement.
      task(db.get(), open_error);
    }
  }

  fs::path path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts when the rest is ready
};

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
    // Handled before "db" is required, since a close may leave it out.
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
    // The key is the exact text given to "load"; another spelling finds nothing.
    auto found = connections_.find(*db);
    if (found == connections_.end()) {
      call.reject("database " + tavro::base::shown_text(*db) + " is not loaded");
      return true;
    }
    auto statements = read_statement(*args, op);
    if (!statements) {
      call.reject(statements.error());
      return true;
    }
    const auto reply = op == "select" ? StatementsReply::Select : StatementsReply::Execute;
    // The task holds copies of all it needs, because it runs after this method has returned.
    found->second->post([call, statements = std::move(*statements), reply](const PageDatabase* handle,
                                                                           const std::string& open_error) {
      if (!handle) return call.reject(open_error);
      auto answer = run_statements(*handle, statements, reply);
      if (answer) call.resolve_json_text(std::move(*answer));
      else call.reject(answer.error());
    });
    return true;
  }

 private:
  void load(PluginCall& call, const std::string& db) {
    auto name = database_name(db);
    if (!name) return call.reject(name.error());
    auto path = database_file(call.app->app_data_dir(), *name, db);
    if (!path) return call.reject(path.error());
    // The name and path are checked first, so a refused "load" leaves no null entry behind for
    // "execute" to find.
    auto& connection = connections_[db];
    // A second "load" of the same text reuses the connection and is answered after the statements
    // already queued there.
    if (!connection) connection = std::make_unique<Connection>(*path);
    // Answered from the connection's thread once the database is open.
    connection->post([call, db](const PageDatabase* handle, const std::string& open_error) {
      if (!handle) return call.reject(open_error);
      call.resolve(db);
    });
  }

  void close(PluginCall& call, const Json& args) {
    auto db = optional_text_arg(args, call.operation, "db");
    if (!db) return call.reject(db.error());
    bool closed = false;
    if (*db) {
      // Erasing joins the connection's thread, so the main thread waits here and the answer comes
      // after the queued statements.
      closed = connections_.erase(**db) > 0;
    } else {
      // Read before the clear: the answer is true only if something was open.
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
