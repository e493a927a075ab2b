// Reading and writing one phone connection (a POSIX stream socket).
//
// Guaranteed: reads and writes look at the stop flag before every recv or
// send; the socket's receive and send time-outs (kSocketTimeout, set by
// set_socket_timeouts) make a silent phone's reads and a phone's refusal to
// take a reply return, so a stop is seen within about that long either way.
// A phone that makes no progress for the wait's `idle` time (nothing read,
// nothing of a reply taken: its link has gone, or it is stuck) fails the
// call with the system's time-out text, "Connection timed out (os error
// 110)". Writes never raise SIGPIPE (MSG_NOSIGNAL). Error texts are the
// system's, "<message> (os error N)".
// Threads: the connection's own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tavro::mobile_file_receive {

inline constexpr std::chrono::milliseconds kSocketTimeout{500};

// What ends a wait on the phone besides the phone itself.
struct PhoneWait {
  const std::atomic<bool>& stop;
  std::chrono::milliseconds idle;
};

enum class ReadOutcome {
  Filled,   // every requested byte was read
  Closed,   // the phone closed before the first byte of this request
  Stopped,  // the receiver's stop flag was seen
};

enum class WriteOutcome {
  Written,  // every byte was sent
  Stopped,  // the receiver's stop flag was seen
};

// Reads exactly buffer.size() bytes. A request of 0 bytes is filled at once.
// Interrupted, would-block and timed-out reads are retried until `idle`
// passes without a byte; a close inside the request is the error
// "Connection closed after {} of {} bytes".
std::expected<ReadOutcome, std::string> read_exact_until_stopped(int stream, std::span<std::uint8_t> buffer,
                                                                 const PhoneWait& wait);

// Sends every byte, retrying interrupted and timed-out sends until `idle`
// passes without one being taken; other errors are the system's text.
std::expected<WriteOutcome, std::string> write_all_until_stopped(int stream, std::string_view bytes,
                                                                 const PhoneWait& wait);

// Clears O_NONBLOCK; the error is the system's text.
std::expected<void, std::string> set_blocking(int stream);

// SO_RCVTIMEO and SO_SNDTIMEO; false when the system refused either.
bool set_socket_timeouts(int stream, std::chrono::milliseconds timeout);

}  // namespace tavro::mobile_file_receive
