// Building a new window from a page's WindowConfig.
#pragma once

#include <expected>
#include <string>

#include "records/window_config.h"
#include "shell/app_handle.h"

namespace tavro::window {

// Creates the window of `config` (whose label has no window yet): created
// per window_spec_for, then for a desktop-shell window its decorations
// removed, then its native options applied, then shown when it was created
// hidden only to be shown now. Each step is logged under the label. The
// first failure ends the build with its text; a window created before the
// failure is destroyed, so that the label is free for a retry. Main thread.
std::expected<void, std::string> open_window_build(shell::AppHandle& app, const records::WindowConfig& config);

}  // namespace tavro::window
