// Fatal errors of the main thread. fatal() unwinds to the entry point, which
// prints the report (thread, source place, message) to standard error and
// ends the process with exit status 101; what start-up holds is released on
// the way, so the crash-report client flushes.
#pragma once

#include <source_location>
#include <string>

namespace tavro::base {

struct FatalError {
  std::string message;
  std::source_location where;
};

[[noreturn]] inline void fatal(std::string message, std::source_location where = std::source_location::current()) {
  throw FatalError{std::move(message), where};
}

// The exit status of a fatal error.
inline constexpr int kFatalExitStatus = 101;

}  // namespace tavro::base
