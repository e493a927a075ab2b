/*
 * Turns one reading of the audio sessions into a report, and a report into its diagnostic line.
 * collect_active_sessions takes the list once and passes each session through a chain of checks;
 * the first one it fails picks the counter, and a session that passes them all becomes an event
 * record. A failed reading returns before anything is counted, with a text chosen by the stage
 * that failed. scan_log_line only formats the finished report.
 */
#include "meeting_monitor/scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "base/debug_text.h"

namespace tavro::meeting_monitor {
namespace {

using platform::audio_sessions::SessionError;

std::string scan_error(const SessionError& error) {
  switch (error.stage) {
    case SessionError::Stage::connect: return "create device enumerator failed: " + error.detail;
    case SessionError::Stage::devices: return "enum active render endpoints failed: " + error.detail;
    // Leaves the switch for the return below, so the function returns a text on every path.
    case SessionError::Stage::sessions: break;
  }
  return "get audio session count failed: " + error.detail;
}

// Clamps instead of wrapping: a plain cast would turn 4294967296 into 0, this gives 4294967295.
std::uint32_t saturated(std::size_t count) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

// ["zoom", "slack"]
std::string quoted_names(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    // Quoting escapes the name, so fire"fox appears as "fire\"fox" and the list stays readable.
    out += base::debug_quoted(names[i], base::kQuotedValueLimit);
  }
  out += ']';
  return out;
}

}  // namespace

void push_unique_process_name(std::vector<std::string>& names, const std::string& name) {
  if (names.size() >= kProcessNameLimit || std::ranges::find(names, name) != names.end()) return;
  names.push_back(name);
}

std::expected<ScanReport, std::string> collect_active_sessions(platform::audio_sessions::AudioSessions& sessions,
                                                               std::span<const MeetingApplicationId> selection,
                                                               std::uint64_t now) {
  auto listed = sessions.list();
  if (!listed) return std::unexpected(scan_error(listed.error()));
  ScanReport report;
  ScanCounters& counters = report.counters;
  counters.devices = listed->devices;
  counters.sessions = saturated(listed->sessions.size());

  // The index counts skipped sessions too; it is part of the key of a keyless session.
  for (std::size_t index = 0; index < listed->sessions.size(); ++index) {
    const auto& session = listed->sessions[index];
    if (!session.active) {
      ++counters.inactive;
      continue;
    }
    ++counters.active;
    // Checked before the pid, as a server's session may have pid 0 and would otherwise count as
    // pid_zero.
    if (session.server_owned) {
      ++counters.system_sounds;
      continue;
    }
    if (session.pid == 0) {
      ++counters.pid_zero;
      continue;
    }
    const auto path = sessions.process_path(session.pid);
    if (!path) {
      // A missing path counts under both, so active = system_sounds + pid_zero + no_name +
      // unsupported + matched, with no_path left out of the sum.
      ++counters.no_path;
      ++counters.no_name;
      continue;
    }
    // "/opt/zoom/zoom" gives "zoom", a path without a slash is taken whole, and "/" gives an empty
    // name, counted in no_name.
    const auto slash = path->rfind('/');
    const std::string file_name = slash == std::string::npos ? *path : path->substr(slash + 1);
    if (file_name.empty()) {
      ++counters.no_name;
      continue;
    }
    const auto app = std::ranges::find_if(
        selection, [&](MeetingApplicationId id) { return meeting_app_matches_process(id, file_name); });
    if (app == selection.end()) {
      ++counters.unsupported;
      push_unique_process_name(report.unsupported_processes, file_name);
      continue;
    }
    // Counts sessions, not records: two under one key add 2 here but leave one entry in
    // report.sessions.
    ++counters.matched;
    push_unique_process_name(report.matched_processes, file_name);

    // Pid 100 at index 0 becomes "100:0". The key depends on the position, so it changes when the
    // session moves in the list.
    std::string key = session.key.empty() ? fmt::format("{}:{}", session.pid, index) : session.key;
    MeetingSessionEvent event{*app, std::string(meeting_application(*app).display_name), now, session.pid, *path,
                              std::move(key)};
    // A repeated key overwrites in place, so the record keeps the position of the first one.
    const auto same = std::ranges::find(report.sessions, event.session_id, &MeetingSessionEvent::session_id);
    if (same != report.sessions.end()) {
      *same = std::move(event);
    } else {
      report.sessions.push_back(std::move(event));
    }
  }
  return report;
}

std::string scan_log_line(std::uint64_t index, std::span<const MeetingApplicationId> selection,
                          const ScanReport& report) {
  const ScanCounters& c = report.counters;
  // The arguments follow the text's order, not the struct's: matched comes right after active.
  return fmt::format(
      "[meeting-monitor] scan index={} selected={} devices={} sessions={} active={} matched={} inactive={} "
      "system_sounds={} pid_zero={} no_path={} no_name={} unsupported={} control_errors={} matched_processes={} "
      "unsupported_processes={}",
      index, log_names(selection), c.devices, c.sessions, c.active, c.matched, c.inactive, c.system_sounds,
      c.pid_zero, c.no_path, c.no_name, c.unsupported, c.control_errors, quoted_names(report.matched_processes),
      quoted_names(report.unsupported_processes));
}

}  // namespace tavro::meeting_monitor
