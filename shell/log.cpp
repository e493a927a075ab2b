/*
 * Routes each record through a per-target spdlog logger into one shared distribution sink, which
 * starts out with standard error alone. write() finds or creates the logger, while set_sinks() and
 * flush() go straight to the shared sink. Exceptions from writing and flushing end here.
 */
#include "shell/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <string>
#include <unordered_map>

#include "base/mutex.h"

namespace shell::log {
namespace {

// One logger per target, all writing through one distribution sink, so the
// target is the logger's name in every record and the destinations can be set
// after records were already written.
class Registry {
 public:
  Registry() : dist_(std::make_shared<spdlog::sinks::dist_sink_mt>()) {
    dist_->add_sink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    // Reaches only the sinks already attached, so it follows add_sink; sinks given to set_sinks
    // later bring patterns of their own.
    dist_->set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%^%l%$] %v");
  }

  std::shared_ptr<spdlog::logger> for_target(std::string_view target) {
    // Held across lookup and insertion, so two threads asking for the same new target end up with
    // one logger.
    tavro::base::MutexLock lock(mutex_);
    auto it = loggers_.find(std::string(target));
    if (it != loggers_.end()) return it->second;
    auto logger = std::make_shared<spdlog::logger>(std::string(target), dist_);
    // A new spdlog logger starts at info, which would drop trace and debug records.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    loggers_.emplace(std::string(target), logger);
    return logger;
  }

  void set_sinks(std::vector<spdlog::sink_ptr> sinks) { dist_->set_sinks(std::move(sinks)); }
  void flush() { dist_->flush(); }

 private:
  tavro::base::Mutex mutex_;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> dist_;  // locks itself
  std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers_ GUARDED_BY(mutex_);
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: threads may log during exit
  return *r;
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  // Reached only by a value outside the enumerators.
  return spdlog::level::info;
}

}  // namespace

void write(Level level, std::string_view target, const char* file, int line, std::string_view message) {
  try {
    // The message goes in as an argument, not as the format, so braces in it are printed as they
    // stand.
    registry().for_target(target)->log(spdlog::source_loc{file, line, ""}, to_spdlog(level), "{}", message);
  } catch (...) {
  }
}

void set_sinks(std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks) { registry().set_sinks(std::move(sinks)); }

void flush() {
  try {
    registry().flush();
  } catch (...) {
  }
}

}  // namespace shell::log
