#pragma once

#include <string_view>

namespace tavro::updater {

// The target of the updater's log records.
inline constexpr std::string_view kLogTarget = "karvo_plugin_updater::updater";

}  // namespace tavro::updater
