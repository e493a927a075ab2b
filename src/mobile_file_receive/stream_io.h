// Reading and writing one phone connection (a POSIX stream socket).
//
// Guaranteed: reads look at the stop flag before every recv; the receive
// time-out (500 ms) makes a silent phone's reads return, so a stop is seen
// within about that long. Writes never raise SIGPIPE (MSG_NOSIGNAL). Error
// texts are the system's, "<message> (os error N)".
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

inline constexpr std::chrono::milliseconds kReadTimeout{500};

enum class ReadOutcome {
  Filled,   // every requested byte was read
  Closed,   // the phone closed before the first byte of this request
  Stopped,  // the receiver's stop flag was seen
};

// Reads exactly buffer.size() bytes. A request of 0 bytes is filled at once.
// Interrupted, would-block and timed-out reads are retried; a close inside
// the request is the error "Connection closed after {} of {} bytes".
std::expected<ReadOutcome, std::string> read_exact_until_stopped(int stream, std::span<std::uint8_t> buffer,
                                                                 const std::atomic<bool>& stop);

// Sends every byte; the error is the system's text.
std::expected<void, std::string> write_all(int stream, std::string_view bytes);

// Clears O_NONBLOCK; the error is the system's text.
std::expected<void, std::string> set_blocking(int stream);

// SO_RCVTIMEO; false when the system refused it.
bool set_read_timeout(int stream, std::chrono::milliseconds timeout);

}  // namespace tavro::mobile_file_receive
