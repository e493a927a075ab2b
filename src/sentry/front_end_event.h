// The pages' own errors ("send_sentry_event"): the SentryEvent record read
// from the page's JSON text, the parts prepared from it (scrubbed message,
// file name and error, at most one stack frame, the environment), and the
// capture step that builds the event of platform "javascript" from them.
//
// Guaranteed: every text taken from the page passes scrub_text except the
// environment, which is passed on as sent. The reporting switch is not
// read here: while it is off the before-send filter drops the event.
// Threads: parse and prepare on any thread; the capture step on the
// blocking pool (it may take the time of building a stack trace).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sentry/client.h"
#include "sentry/protocol.h"

namespace tavro::sentry {

struct SentryEvent {
  std::optional<std::string> message;
  std::optional<std::string> filename;
  std::optional<std::uint64_t> lineno;
  std::optional<std::uint64_t> colno;
  std::optional<std::string> error;
  std::optional<std::string> timestamp;  // read and checked, not used
  std::optional<std::string> environment;
  std::optional<std::string> reason;

  friend bool operator==(const SentryEvent&, const SentryEvent&) = default;
};

// Text reading: one JSON object (or an array of its eight fields) and
// white space at most. The error is the reader's reason with its position.
std::expected<SentryEvent, std::string> parse_sentry_event(std::string_view event_json);

struct FrontEndEventParts {
  std::string environment;
  std::string message;
  std::vector<Frame> frames;  // zero or one
  std::string filename;
  std::optional<std::string> error;

  friend bool operator==(const FrontEndEventParts&, const FrontEndEventParts&) = default;
};

// The message is `message`, else `reason`, else "Unknown error"; one frame
// when both `filename` and `lineno` are given; the environment is the
// event's, else `configured_environment`.
FrontEndEventParts prepare_front_end_event(SentryEvent event, std::string_view configured_environment);

// The event as it is captured: level error, platform "javascript", one
// exception of type "Error" when there is an error or a frame, extra
// "compatCommand" true and "filename".
Event front_end_event(FrontEndEventParts parts);

// Captures front_end_event(parts) on `client` and logs
// "Sentry compat event queued: <id>". Always succeeds.
Uuid send_sentry_event_capture(SentryClient& client, FrontEndEventParts parts);

}  // namespace tavro::sentry
