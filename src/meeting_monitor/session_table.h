// The monitor's table of active sessions: what the last successful scan
// found, by session key. Comparing a scan with it gives the sessions that
// became active and those that have gone.
//
// Guaranteed: only keys are compared (a key in both tables changes nothing,
// even when its process or application differs); the scan's table then
// replaces the stored one whole, so a session that stays carries the pid,
// path and time of the latest scan. An inactive record is the stored one
// with occurredAt set to the time given.
// Threads: owned by the monitor thread.
#pragma once

#include <cstdint>
#include <vector>

#include "meeting_monitor/session_event.h"

namespace tavro::meeting_monitor {

class ActiveSessionTable {
 public:
  struct Changes {
    std::vector<MeetingSessionEvent> active;    // in the scan's order
    std::vector<MeetingSessionEvent> inactive;  // in the stored order
  };

  Changes replace(std::vector<MeetingSessionEvent> scanned, std::uint64_t now);
  const std::vector<MeetingSessionEvent>& sessions() const { return sessions_; }

 private:
  std::vector<MeetingSessionEvent> sessions_;
};

}  // namespace tavro::meeting_monitor
