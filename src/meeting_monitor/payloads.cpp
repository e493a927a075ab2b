/*
 * Builds the JSON text of the status, permission audit and installed applications records. Each
 * function drives a writer of its own through the record, key by key, and takes the finished text,
 * so calls share no state. Enum values are written by name, not as numbers.
 */
#include "meeting_monitor/payloads.h"

#include "json/writer.h"

namespace tavro::meeting_monitor {

std::string write_status_payload(const MeetingMonitorStatusPayload& payload) {
  json::Writer out;
  out.begin_object();
  out.key("error");
  // The key is written in either case, so without an error readers find null rather than a missing
  // key.
  if (payload.error) {
    out.string(*payload.error);
  } else {
    out.null();
  }
  out.key("platform");
  out.string(payload.platform);
  out.key("status");
  out.string(json::enum_name(payload.status));
  out.key("updatedAt");
  out.integer(payload.updated_at);
  out.end_object();
  return out.take();
}

std::string write_permission_audit(const MeetingMonitorPermissionAudit& audit) {
  json::Writer out;
  out.begin_object();
  out.key("items");
  out.begin_array();
  for (const auto& item : audit.items) {
    out.begin_object();
    out.key("kind");
    out.string(item.kind);
    out.key("required");
    out.boolean(item.required);
    out.key("status");
    // The name can differ from the enumerator: not_required is written as notRequired.
    out.string(json::enum_name(item.status));
    out.end_object();
  }
  out.end_array();
  out.key("platform");
  out.string(audit.platform);
  out.key("updatedAt");
  out.integer(audit.updated_at);
  out.end_object();
  return out.take();
}

std::string write_installed_applications(const InstalledMeetingApplications& installed) {
  json::Writer out;
  out.begin_object();
  out.key("applicationIds");
  out.begin_array();
  for (const auto id : installed.application_ids) out.string(json::enum_name(id));
  out.end_array();
  out.key("platform");
  out.string(installed.platform);
  out.key("updatedAt");
  out.integer(installed.updated_at);
  out.end_object();
  return out.take();
}

}  // namespace tavro::meeting_monitor
