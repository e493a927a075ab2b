// The application logger. Every record carries a level, a target (the module
// path, "tavrodesktop_lib::window::manager"), the source file and line. Until
// the log service attaches its destinations (a file in the log folder,
// standard output and the pages), records go to standard error.
//
// Guaranteed: write() is safe from any thread and never throws.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <vector>
#include <string_view>

namespace spdlog::sinks {
class sink;
}

namespace shell::log {

enum class Level { Trace, Debug, Info, Warn, Error };

void write(Level level, std::string_view target, const char* file, int line, std::string_view message);

// Replaces the destinations of every target's records (the log service calls
// this once at start-up; tests may call it to capture records).
void set_sinks(std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks);

// Writes out what every destination still holds; the exit paths call it
// before the process ends.
void flush();

}  // namespace shell::log

#define TAVRO_LOG(level, target, ...) \
  ::shell::log::write(::shell::log::Level::level, target, __FILE__, __LINE__, ::fmt::format(__VA_ARGS__))
#define LOG_TRACE(target, ...) TAVRO_LOG(Trace, target, __VA_ARGS__)
#define LOG_DEBUG(target, ...) TAVRO_LOG(Debug, target, __VA_ARGS__)
#define LOG_INFO(target, ...) TAVRO_LOG(Info, target, __VA_ARGS__)
#define LOG_WARN(target, ...) TAVRO_LOG(Warn, target, __VA_ARGS__)
#define LOG_ERROR(target, ...) TAVRO_LOG(Error, target, __VA_ARGS__)
