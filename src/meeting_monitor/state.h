// The meeting monitor's managed state: its status, the last start's or
// stop's error, when it last changed, the selection of the last start, and
// the runtime that holds the monitor thread.
//
// Guaranteed: start-up makes it "stopped" with no error, an empty selection
// and updatedAt the start-up time. The runtime is shared with nobody else;
// destroying the state stops a running monitor thread.
// Threads: locked whole (MeetingMonitorStateLock) by the start, stop and
// status commands on the main thread; the monitor thread never takes the
// lock. The runtime's own lock is always taken after this one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meeting_monitor/catalogue.h"
#include "meeting_monitor/runtime.h"
#include "meeting_monitor/status.h"
#include "shell/poison_mutex.h"

namespace tavro::meeting_monitor {

struct MeetingMonitorState {
  // In the order the caller sent them, repeats kept; kept after a failed start.
  std::vector<MeetingApplicationId> selected_applications;
  std::optional<std::string> last_error;
  std::uint64_t updated_at = 0;
  MeetingMonitorStatus status = MeetingMonitorStatus::Stopped;
  std::shared_ptr<MeetingMonitorRuntime> runtime = std::make_shared<MeetingMonitorRuntime>();
};

// The monitor as it is managed: locked whole by its commands.
using MeetingMonitorStateLock = shell::PoisonMutex<MeetingMonitorState>;

}  // namespace tavro::meeting_monitor
