// The meeting monitor's managed state, locked whole by the commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/poison_mutex.h"

namespace tavro::meeting_monitor {

enum class MeetingMonitorStatus { Unsupported, Stopped, Starting, Started, Failed };

struct MeetingMonitorState {
  std::vector<std::string> selected_applications;  // MeetingApplicationId texts
  std::optional<std::string> last_error;
  std::uint64_t updated_at = 0;
  MeetingMonitorStatus status = MeetingMonitorStatus::Stopped;
};

// The monitor as it is managed: locked whole by its commands.
using MeetingMonitorStateLock = shell::PoisonMutex<MeetingMonitorState>;

}  // namespace tavro::meeting_monitor
