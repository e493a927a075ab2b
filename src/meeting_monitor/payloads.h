// The JSON records of the meeting-monitor commands and of the status event.
// Each writer gives one compact object with its keys in their fixed order;
// writing cannot fail.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/enumeration.h"
#include "meeting_monitor/catalogue.h"
#include "meeting_monitor/status.h"

namespace tavro::meeting_monitor {

// The "platform" text of the records.
inline constexpr std::string_view kPlatform = "linux";

inline constexpr std::string_view kStatusChangedEvent = "meeting-monitor-status-changed";

// The reply of the start, stop and status commands and the status event's
// payload: {"error","platform","status","updatedAt"}.
struct MeetingMonitorStatusPayload {
  std::optional<std::string> error;
  std::string platform{kPlatform};
  MeetingMonitorStatus status = MeetingMonitorStatus::Stopped;
  std::uint64_t updated_at = 0;
};

enum class MeetingMonitorPermissionStatus : std::uint8_t { granted, denied, prompt, not_required, unsupported };

// {"kind","required","status"}
struct MeetingMonitorPermissionItem {
  std::string kind;
  bool required = false;
  MeetingMonitorPermissionStatus status = MeetingMonitorPermissionStatus::not_required;
};

// The reply of "audit_meeting_monitor_permissions": {"items","platform","updatedAt"}.
struct MeetingMonitorPermissionAudit {
  std::vector<MeetingMonitorPermissionItem> items;
  std::string platform{kPlatform};
  std::uint64_t updated_at = 0;
};

// The reply of "list_installed_meeting_monitor_applications":
// {"applicationIds","platform","updatedAt"}.
struct InstalledMeetingApplications {
  std::vector<MeetingApplicationId> application_ids;
  std::string platform{kPlatform};
  std::uint64_t updated_at = 0;
};

std::string write_status_payload(const MeetingMonitorStatusPayload& payload);
std::string write_permission_audit(const MeetingMonitorPermissionAudit& audit);
std::string write_installed_applications(const InstalledMeetingApplications& installed);

}  // namespace tavro::meeting_monitor

template <>
struct tavro::json::EnumNames<tavro::meeting_monitor::MeetingMonitorPermissionStatus> {
  static constexpr std::array<std::string_view, 5> names{"granted", "denied", "prompt", "notRequired", "unsupported"};
};
