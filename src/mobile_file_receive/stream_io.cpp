/*
 * Moves an exact number of bytes over a blocking socket while staying able to stop. Both transfer
 * loops work alike: look at the stop flag, make one call, then either count progress or decide
 * whether the failure is worth a retry. They depend on set_socket_timeouts having been called,
 * because a recv or send that blocks without limit reaches neither the stop check nor the idle
 * check.
 */
#include "mobile_file_receive/stream_io.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/os_error.h"

namespace tavro::mobile_file_receive {
namespace {

using Clock = std::chrono::steady_clock;

// The errors of a call that the socket's time-out (or a signal) cut short.
bool is_retried(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT; }

// Since when the phone has made no progress, and whether that is too long.
class Progress {
 public:
  // The idle time counts from construction, so each read or write call starts with a full
  // allowance.
  explicit Progress(std::chrono::milliseconds idle) : idle_(idle) {}
  void made() { last_ = Clock::now(); }
  bool stalled() const { return Clock::now() - last_ >= idle_; }

 private:
  std::chrono::milliseconds idle_;
  Clock::time_point last_ = Clock::now();
};

}  // namespace

std::expected<ReadOutcome, std::string> read_exact_until_stopped(int stream, std::span<std::uint8_t> buffer,
                                                                 const PhoneWait& wait) {
  if (buffer.empty()) return ReadOutcome::Filled;
  Progress progress(wait.idle);
  std::size_t at = 0;
  for (;;) {
    if (wait.stop.load()) return ReadOutcome::Stopped;
    const ssize_t n = recv(stream, buffer.data() + at, buffer.size() - at, 0);
    if (n < 0) {
      // Saved at once, since a later library call may overwrite errno.
      const int error = errno;
      if (!is_retried(error)) return std::unexpected(base::os_error_text(error));
      // Checked only after a failed call, so giving up waits for the next time-out: with 500 ms
      // time-outs and 700 ms idle, it comes at about 1000 ms.
      if (progress.stalled()) return std::unexpected(base::os_error_text(ETIMEDOUT));
      continue;
    }
    if (n == 0) {
      // A recv of 0 means the peer closed. Between requests that is a normal end; after some bytes
      // it is an error.
      if (at == 0) return ReadOutcome::Closed;
      return std::unexpected(fmt::format("Connection closed after {} of {} bytes", at, buffer.size()));
    }
    progress.made();
    at += static_cast<std::size_t>(n);
    if (at == buffer.size()) return ReadOutcome::Filled;
  }
}

std::expected<WriteOutcome, std::string> write_all_until_stopped(int stream, std::string_view bytes,
                                                                 const PhoneWait& wait) {
  Progress progress(wait.idle);
  // Empty input is written at once, even with the stop flag set.
  while (!bytes.empty()) {
    if (wait.stop.load()) return WriteOutcome::Stopped;
    const ssize_t n = send(stream, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      const int error = errno;
      if (!is_retried(error)) return std::unexpected(base::os_error_text(error));
      if (progress.stalled()) return std::unexpected(base::os_error_text(ETIMEDOUT));
      continue;
    }
    progress.made();
    // A send may take only part of the bytes; the rest goes round again.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return WriteOutcome::Written;
}

std::expected<void, std::string> set_blocking(int stream) {
  const int flags = fcntl(stream, F_GETFL);
  // The other flags are read first and kept; only O_NONBLOCK is removed.
  if (flags < 0 || fcntl(stream, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(base::last_os_error_text());
  return {};
}

bool set_socket_timeouts(int stream, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. A time-out
  // of 0 would mean waiting forever.
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  // Both options are tried before the results are joined, so a refused receive time-out does not
  // skip the send one.
  const bool receive = setsockopt(stream, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
  const bool send = setsockopt(stream, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
  return receive && send;
}

}  // namespace tavro::mobile_file_receive
