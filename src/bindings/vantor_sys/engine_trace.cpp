/*
 * Writes the engine trace log through two front ends that share the line format and the appending.
 * The engine-side writer keeps the text and drops every error; the command-side writer flattens
 * line breaks and turns the failed step into a message. Both create the log folder first, since
 * opening the file does not.
 */
#include "bindings/vantor_sys/engine_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/clock.h"

namespace tavro::vantor_sys {
namespace fs = std::filesystem;
namespace {

std::string format_line(std::chrono::system_clock::time_point now, std::string_view text) {
  std::string line = std::to_string(base::unix_millis_at(now));
  line += ' ';
  line += text;
  line += '\n';
  return line;
}

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

fs::path vantor_trace_log_path(const fs::path& exe_dir) { return exe_dir / "logs" / "vantor-ffi-trace.log"; }

std::optional<AppendFailure> append_line_to_file(const fs::path& path, std::string_view line) {
  // O_APPEND moves each write to the current end of the file, so writers with descriptors of their
  // own do not overwrite each other.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return AppendFailure{AppendFailure::Step::open, errno};
  // Kept apart from errno, which the close below may change.
  int err = 0;
  std::size_t done = 0;
  // A write may take only part of the line: after 30 of 50 bytes the next round starts at byte 30.
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno; EIO stands in for it, and leaving the loop avoids
      // spinning forever.
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (err != 0) return AppendFailure{AppendFailure::Step::write, err};
  return std::nullopt;
}

void engine_trace_write(const fs::path& path, std::string_view text, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  // The error is dropped: without the folder the open fails too, and that result is ignored as
  // well.
  fs::create_directories(path.parent_path(), ec);
  append_line_to_file(path, format_line(now, text));
}

std::expected<void, std::string> vantor_trace_log_append(const fs::path& exe_dir, std::string_view message,
                                                         std::chrono::system_clock::time_point now) {
  const fs::path path = vantor_trace_log_path(exe_dir);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected("Failed to create vantor trace log dir: " + ec.message());
  std::string clean(message);
  // Replaced one for one, so "a\r\nb" becomes "a  b" with two blanks and the message stays on one
  // line.
  for (char& c : clean)
    if (c == '\r' || c == '\n') c = ' ';
  if (const auto failure = append_line_to_file(path, format_line(now, clean))) {
    const char* what = failure->step == AppendFailure::Step::open ? "Failed to open vantor trace log: "
                                                                  : "Failed to write vantor trace log: ";
    return std::unexpected(what + errno_text(failure->error));
  }
  return {};
}

}  // namespace tavro::vantor_sys
