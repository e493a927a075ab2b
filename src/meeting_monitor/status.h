// The meeting monitor's status, written as its lower-case text. On Linux
// only "stopped", "started" and "failed" are ever set; "unsupported" and
// "starting" exist in the enumeration and its JSON form only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "json/enumeration.h"

namespace tavro::meeting_monitor {

enum class MeetingMonitorStatus : std::uint8_t { Unsupported, Stopped, Starting, Started, Failed };

}  // namespace tavro::meeting_monitor

template <>
struct tavro::json::EnumNames<tavro::meeting_monitor::MeetingMonitorStatus> {
  static constexpr std::array<std::string_view, 5> names{"unsupported", "stopped", "starting", "started", "failed"};
};
