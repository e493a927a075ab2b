// One scan of the audio sessions: which sessions of the selected meeting
// applications are active now, and the counters of the diagnostic line.
//
// A session counts when it is active, belongs to a process (not the
// server's own sounds), that process's file can be read, and its file name
// matches a selected application (the first in the selection's order).
//
// Guaranteed: the scan's table holds each session key once (a later record
// under the same key replaces the earlier one), in the order found. A
// failed reading fails the whole scan with the step's text; nothing else
// fails it. Threads: the monitor thread (the AudioSessions is its own).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "meeting_monitor/catalogue.h"
#include "meeting_monitor/session_event.h"
#include "platform/audio_sessions/sessions.h"

namespace tavro::meeting_monitor {

struct ScanCounters {
  std::uint32_t devices = 0;
  std::uint32_t sessions = 0;
  std::uint32_t active = 0;
  std::uint32_t inactive = 0;
  std::uint32_t system_sounds = 0;
  std::uint32_t pid_zero = 0;
  std::uint32_t no_path = 0;
  std::uint32_t no_name = 0;
  std::uint32_t unsupported = 0;
  std::uint32_t matched = 0;
  // Failures of single devices or sessions. The PulseAudio lists are read
  // whole, so a reading fails as a whole instead and this stays 0 there.
  std::uint32_t control_errors = 0;

  friend bool operator==(const ScanCounters&, const ScanCounters&) = default;
};

// The most process names each diagnostic list keeps.
inline constexpr std::size_t kProcessNameLimit = 8;

struct ScanReport {
  ScanCounters counters;
  // File names as read, each once (exact comparison), at most 8.
  std::vector<std::string> matched_processes;
  std::vector<std::string> unsupported_processes;
  std::vector<MeetingSessionEvent> sessions;
};

// Adds `name` when the list has fewer than 8 names and not this one yet.
void push_unique_process_name(std::vector<std::string>& names, const std::string& name);

// Errors: "create device enumerator failed: {}" (the server cannot be
// reached), "enum active render endpoints failed: {}" (its devices cannot
// be listed), "get audio session count failed: {}" (its streams cannot be
// listed), each with the backend's text. `now` stamps the records.
std::expected<ScanReport, std::string> collect_active_sessions(platform::audio_sessions::AudioSessions& sessions,
                                                               std::span<const MeetingApplicationId> selection,
                                                               std::uint64_t now);

// "[meeting-monitor] scan index=… selected=… devices=… …": the diagnostic
// line of one scan.
std::string scan_log_line(std::uint64_t index, std::span<const MeetingApplicationId> selection,
                          const ScanReport& report);

}  // namespace tavro::meeting_monitor
