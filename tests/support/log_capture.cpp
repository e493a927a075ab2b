/*
 * Collects log records in memory by standing in as the log's destination. The constructor hands a
 * sink to shell::log::set_sinks, logging threads append to its list, and records() and messages()
 * work on copies taken under the sink's lock, so a reader can go through them while logging
 * continues.
 */
#include "tests/support/log_capture.h"

#include <spdlog/sinks/base_sink.h>

#include <mutex>

namespace tavro::testing_support {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogRecord> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }

 protected:
  // base_sink calls this with mutex_ already held, so taking the lock here would deadlock. The
  // strings are copied because the message's views are valid during the call alone.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    records_.push_back({level_of(msg.level), std::string(msg.logger_name.data(), msg.logger_name.size()),
                        std::string(msg.payload.data(), msg.payload.size()),
                        msg.source.filename ? msg.source.filename : ""});
  }
  void flush_() override {}

 private:
  static shell::log::Level level_of(spdlog::level::level_enum level) {
    switch (level) {
      case spdlog::level::trace: return shell::log::Level::Trace;
      case spdlog::level::debug: return shell::log::Level::Debug;
      case spdlog::level::info: return shell::log::Level::Info;
      case spdlog::level::warn: return shell::log::Level::Warn;
      default: return shell::log::Level::Error;
    }
  }
  std::vector<LogRecord> records_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { shell::log::set_sinks({sink_}); }

LogCapture::~LogCapture() { shell::log::set_sinks({}); }

std::vector<LogRecord> LogCapture::records() const { return sink_->records(); }

std::vector<std::string> LogCapture::messages(const std::string& target) const {
  std::vector<std::string> out;
  for (const auto& record : records())
    if (record.target == target) out.push_back(record.message);
  return out;
}

}  // namespace tavro::testing_support
