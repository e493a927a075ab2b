// The log target of the meeting monitor's records.
#pragma once

#include <string_view>

namespace tavro::meeting_monitor {

inline constexpr std::string_view kLogTarget = "tavrodesktop_lib::meeting_monitor::linux";

}  // namespace tavro::meeting_monitor
