/*
 * Connects the application logger to a rotating file, standard output and the pages, and takes
 * records back from pages. init() builds the three sinks and hands them over in one step, after
 * which a record written anywhere in the program reaches PageSink, which emits it as a JSON event.
 * In the other direction, call() checks a page's arguments and passes them to log::write, so a
 * page's own record comes back to the pages as an event too.
 */
#include "shell/log_service.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <filesystem>

#include "base/debug_text.h"
#include "base/json_quote.h"
#include "shell/app_handle.h"
#include "shell/context.h"
#include "shell/log.h"
#include "shell/plugin_call.h"

namespace shell {
namespace {

constexpr const char* kPattern = "[%Y-%m-%d][%H:%M:%S][%n][%l][%s:%#] %v";

// Sends each record to the pages. Emitting only posts to the main loop, so
// this never blocks the logging thread.
class PageSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Keeps a reference only, while the logger's registry holds the sink for as long as it is
  // attached, so the handle must outlive every record logged until then.
  explicit PageSink(AppHandle& app) : app_(app) {}

 protected:
  // base_sink calls this with its mutex held, so code reached from here must not log on the same
  // thread: it would wait for a lock that thread already holds.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    int level = 3;
    // The numbers mirror the switch in LogService::call, so a level sent by a page returns to it
    // unchanged; error and critical both become 5.
    switch (msg.level) {
      case spdlog::level::trace: level = 1; break;
      case spdlog::level::debug: level = 2; break;
      case spdlog::level::info: level = 3; break;
      case spdlog::level::warn: level = 4; break;
      default: level = 5; break;
    }
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    // The formatter ends each record with a line break, which has no place in the event's message.
    std::string text(formatted.data(), formatted.size());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string payload = "{\"level\":" + std::to_string(level) + ",\"message\":";
    tavro::base::append_json_quoted(payload, text);
    payload += '}';
    app_.emit(kLogEvent, std::move(payload));
  }
  void flush_() override {}

 private:
  AppHandle& app_;
};

class LogService : public Service {
 public:
  std::string_view name() const override { return "log"; }
  std::expected<void, std::string> init(AppHandle& app) override {
    std::error_code ec;
    // A folder that already exists is no error here; ec is set only when it could not be made.
    std::filesystem::create_directories(app.app_log_dir(), ec);
    if (ec) return std::unexpected("cannot create log folder " + app.app_log_dir().string() + ": " + ec.message());
    std::vector<spdlog::sink_ptr> sinks;
    try {
      const auto file = app.app_log_dir() / (app.context().product_name.empty() ? std::string("app.log")
                                                                              : app.context().product_name + ".log");
      // Starts a new file at 10 MiB and keeps up to three older ones beside it. The constructor
      // throws when the file cannot be opened, hence the try.
      sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file.string(), 10 * 1024 * 1024, 3));
    } catch (const std::exception& e) {
      return std::unexpected(std::string("cannot open log file: ") + e.what());
    }
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    auto page = std::make_shared<PageSink>(app);
    page->set_pattern("[%n][%l] %v");
    sinks.push_back(page);
    // The indexes rely on the push order above: 0 is the file, 1 is standard output.
    sinks[0]->set_pattern(kPattern);
    sinks[1]->set_pattern(kPattern);
    // Comes last, so an early return above leaves the previous destinations in place.
    log::set_sinks(std::move(sinks));
    return {};
  }

  // "plugin:log|log" {level, message, file?, line?}: a page's record, under
  // the target "webview".
  bool call(PluginCall& call) override {
    if (call.operation != "log") return false;
    auto args = call.args();
    if (!args) {
      // Returns true even though the call failed: it was this service's operation and has been
      // answered.
      call.reject(args.error());
      return true;
    }
    auto level = optional_number_arg(*args, call.operation, "level");
    auto message = text_arg(*args, call.operation, "message");
    auto file = optional_text_arg(*args, call.operation, "file");
    auto line = optional_number_arg(*args, call.operation, "line");
    if (!level || !message || !file || !line) {
      // Reports only the first bad argument, in the order level, message, file, line.
      call.reject(!level ? level.error() : !message ? message.error() : !file ? file.error() : line.error());
      return true;
    }
    log::Level as = log::Level::Info;
    // A record without a level counts as 3, info.
    switch (static_cast<int>(level->value_or(3))) {
      case 1: as = log::Level::Trace; break;
      case 2: as = log::Level::Debug; break;
      case 3: as = log::Level::Info; break;
      case 4: as = log::Level::Warn; break;
      case 5: as = log::Level::Error; break;
      default:
        call.reject(invalid_args(call.operation, "level", "expected a level from 1 (trace) to 5 (error)"));
        return true;
    }
    // One record, one line: a line break in the page's text would write
    // lines that read as records of their own. spdlog keeps the file name's
    // pointer until the record is written.
    const std::string source = tavro::base::control_escaped(file->value_or(""));
    log::write(as, "webview", source.empty() ? nullptr : source.c_str(), static_cast<int>(line->value_or(0)),
               tavro::base::control_escaped(*message));
    call.resolve(nullptr);
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_log_service() { return std::make_unique<LogService>(); }

}  // namespace shell
