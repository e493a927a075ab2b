/*
 * Turns one session event into JSON text by feeding a writer key by key and taking the finished
 * string.
 */
#include "meeting_monitor/session_event.h"

#include "json/enumeration.h"
#include "json/writer.h"

namespace tavro::meeting_monitor {

std::string write_meeting_session_event(const MeetingSessionEvent& event) {
  json::Writer out;
  out.begin_object();
  out.key("appId");
  out.string(json::enum_name(event.app_id));
  out.key("appName");
  out.string(event.app_name);
  out.key("occurredAt");
  out.integer(event.occurred_at);
  out.key("pid");
  out.integer(event.pid);
  out.key("processPath");
  // The key is already out, so a missing path must still write a value: null here.
  if (event.process_path) {
    out.string(*event.process_path);
  } else {
    out.null();
  }
  out.key("sessionId");
  out.string(event.session_id);
  out.end_object();
  return out.take();
}

}  // namespace tavro::meeting_monitor
