#include "mobile_file_receive/stream_io.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/os_error.h"

namespace tavro::mobile_file_receive {

std::expected<ReadOutcome, std::string> read_exact_until_stopped(int stream, std::span<std::uint8_t> buffer,
                                                                 const std::atomic<bool>& stop) {
  if (buffer.empty()) return ReadOutcome::Filled;
  std::size_t at = 0;
  for (;;) {
    if (stop.load()) return ReadOutcome::Stopped;
    const ssize_t n = recv(stream, buffer.data() + at, buffer.size() - at, 0);
    if (n < 0) {
      const int error = errno;
      if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT) continue;
      return std::unexpected(base::os_error_text(error));
    }
    if (n == 0) {
      if (at == 0) return ReadOutcome::Closed;
      return std::unexpected(fmt::format("Connection closed after {} of {} bytes", at, buffer.size()));
    }
    at += static_cast<std::size_t>(n);
    if (at == buffer.size()) return ReadOutcome::Filled;
  }
}

std::expected<void, std::string> write_all(int stream, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(stream, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::last_os_error_text());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> set_blocking(int stream) {
  const int flags = fcntl(stream, F_GETFL);
  if (flags < 0 || fcntl(stream, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(base::last_os_error_text());
  return {};
}

bool set_read_timeout(int stream, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return setsockopt(stream, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

}  // namespace tavro::mobile_file_receive
