// What the sign-in listener makes of the bytes a browser sends: how much of
// them it reads, and whether they are a callback it takes.
//
// Pure functions, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::sign_in {

// The listener reads at most this many bytes of one connection.
inline constexpr std::size_t oauth_request_read_limit = 8192;

// True once `received` holds all the listener reads: a line feed, or
// `oauth_request_read_limit` bytes. Bytes after the first line are never
// looked at, so the read ends there.
bool oauth_request_line_complete(std::string_view received) noexcept;

// The request target when `received` is a callback, else none. The bytes are
// decoded as UTF-8 with each ill-formed subpart as U+FFFD; their first line
// (up to the first line feed, without it and without a carriage return right
// before it; all of it without a line feed) is split on runs of Unicode
// White_Space. It is a callback when the first piece is exactly "GET" and a
// second piece exists and begins with "/"; that piece is the target, as
// received. Nothing else (version, headers, peer) is looked at.
std::optional<std::string> oauth_callback_target(std::string_view received);

}  // namespace tavro::sign_in
