#include "bindings/vantor_sys/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "bindings/vantor_sys/engine_trace.h"
#include "base/clock.h"
#include "base/utf8.h"

namespace tavro::vantor_sys {
namespace fs = std::filesystem;
namespace {

// Writes the whole text to a temporary file beside `path`, flushes it and
// renames it into place.
bool write_new_file(const fs::path& path, const std::string& text) {
  const fs::path tmp = path.string() + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

std::optional<std::string> vantor_run_log_create(const fs::path& exe_dir, std::chrono::system_clock::time_point now) {
  const fs::path dir = exe_dir / "logs";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::nullopt;
  const std::string ms = std::to_string(base::unix_millis_at(now));
  const fs::path path = dir / ("vantor-native-run-" + ms + ".log");
  if (!write_new_file(path, ms + " tavro native run log initialized\n")) return std::nullopt;
  return base::utf8_lossy(path.native());
}

void engine_native_log_callback(std::int32_t level, const char* text, void* user) noexcept {
  if (text == nullptr || user == nullptr) return;
  // An exception here would unwind into C code; noexcept turns it into
  // termination instead, which is what we want.
  const std::string line = "native level=" + std::to_string(level) + " " + base::utf8_lossy(text);
  engine_trace_write(static_cast<const char*>(user), line);
}

}  // namespace tavro::vantor_sys
