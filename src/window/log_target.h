#pragma once

#include <string_view>

namespace tavro::window {

// The target of every log record about opening and showing windows.
inline constexpr std::string_view log_target = "tavrodesktop_lib::window::manager";

}  // namespace tavro::window
