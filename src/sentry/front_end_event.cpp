#include "sentry/front_end_event.h"

#include "json/codec.h"
#include "sentry/scrub.h"
#include "shell/log.h"

namespace tavro::json {

template <>
struct RecordSchema<sentry::SentryEvent> {
  using R = sentry::SentryEvent;
  static constexpr std::string_view name = "SentryEvent";
  static constexpr auto fields = std::tuple{
      optional_field("message", &R::message),         optional_field("filename", &R::filename),
      optional_field("lineno", &R::lineno),           optional_field("colno", &R::colno),
      optional_field("error", &R::error),             optional_field("timestamp", &R::timestamp),
      optional_field("environment", &R::environment), optional_field("reason", &R::reason),
  };
};

}  // namespace tavro::json

namespace tavro::sentry {
namespace {

constexpr std::string_view kTarget = "tavrodesktop_lib::sentry::client";

}  // namespace

std::expected<SentryEvent, std::string> parse_sentry_event(std::string_view event_json) {
  auto event = json::parse_as<SentryEvent>(event_json);
  if (!event) return std::unexpected(event.error().message());
  return std::move(*event);
}

FrontEndEventParts prepare_front_end_event(SentryEvent event, std::string_view configured_environment) {
  FrontEndEventParts parts;
  const std::string& chosen = event.message ? *event.message : event.reason ? *event.reason : "Unknown error";
  parts.message = scrub_text(chosen);
  parts.filename = scrub_text(event.filename ? *event.filename : "unknown");
  if (event.error) parts.error = scrub_text(*event.error);
  std::optional<std::string> frame_file;
  if (event.filename) frame_file = scrub_text(*event.filename);
  parts.environment = event.environment ? std::move(*event.environment) : std::string(configured_environment);
  if (frame_file && event.lineno) {
    Frame frame;
    frame.filename = std::move(*frame_file);
    frame.lineno = event.lineno;
    frame.colno = event.colno;
    parts.frames.push_back(std::move(frame));
  }
  return parts;
}

Event front_end_event(FrontEndEventParts parts) {
  Event event;
  event.event_id = Uuid::random();
  event.level = Level::error;
  event.environment = std::move(parts.environment);
  event.message = parts.message;
  event.platform = "javascript";
  if (parts.error || !parts.frames.empty()) {
    Exception exception;
    exception.type = "Error";
    exception.value = parts.error ? *parts.error : parts.message;
    exception.stacktrace = Stacktrace{.frames = std::move(parts.frames)};
    event.exceptions.push_back(std::move(exception));
  }
  event.extra.insert_or_assign("compatCommand", json::Value(true));
  event.extra.insert_or_assign("filename", json::Value(std::move(parts.filename)));
  return event;
}

Uuid send_sentry_event_capture(SentryClient& client, FrontEndEventParts parts) {
  const Uuid id = client.capture_event(front_end_event(std::move(parts)));
  LOG_INFO(kTarget, "Sentry compat event queued: {}", id.hyphenated());
  return id;
}

}  // namespace tavro::sentry
