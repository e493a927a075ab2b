// The log target of every line the phone file receiver writes; each message
// begins with its area tag.
#pragma once

namespace tavro::mobile_file_receive {

inline constexpr const char* kLogTarget = "tavrodesktop_lib::mobile_file_receive";

}  // namespace tavro::mobile_file_receive
