// The payload of "meeting-monitor-session-active" and
// "meeting-monitor-session-inactive": one session of a selected meeting
// application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "meeting_monitor/catalogue.h"

namespace tavro::meeting_monitor {

inline constexpr std::string_view kSessionActiveEvent = "meeting-monitor-session-active";
inline constexpr std::string_view kSessionInactiveEvent = "meeting-monitor-session-inactive";

struct MeetingSessionEvent {
  MeetingApplicationId app_id = MeetingApplicationId::zoom;
  std::string app_name;
  // Active: when the scan that found the session built the record;
  // inactive: when a scan noticed that it had gone. Unix milliseconds.
  std::uint64_t occurred_at = 0;
  std::uint32_t pid = 0;
  // The process's full path; the scanner always fills it.
  std::optional<std::string> process_path;
  std::string session_id;

  friend bool operator==(const MeetingSessionEvent&, const MeetingSessionEvent&) = default;
};

// {"appId","appName","occurredAt","pid","processPath","sessionId"}, in this
// order, compact.
std::string write_meeting_session_event(const MeetingSessionEvent& event);

}  // namespace tavro::meeting_monitor
