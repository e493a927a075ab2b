// A crash report file as the crash handler wrote it, read back into the
// event and the session update that go to the endpoint.
//
// The event: level fatal, platform "native", one exception named after the
// signal ("SIGSEGV") with the mechanism "signalhandler" (not handled) and
// the crashing thread's stack from the faulting frame outwards (none when
// the file holds no frames), and that thread marked as crashed. Module
// paths are scrubbed; no module list from the reading process is added.
// The session is the crashed run's, marked crashed.
//
// Threads: any thread (reads the file only).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "sentry/protocol.h"

namespace tavro::sentry {

struct CrashReport {
  Event event;
  Session session;
};

// None when the file cannot be read or is not a crash report.
std::optional<CrashReport> read_crash_report(const std::filesystem::path& file);

// The same from the file's text.
std::optional<CrashReport> parse_crash_report(std::string_view text);

}  // namespace tavro::sentry
