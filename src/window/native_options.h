// The native placement options of a window, applied after it exists.
#pragma once

#include <expected>
#include <string>

#include "records/window_config.h"
#include "shell/app_handle.h"

namespace tavro::window {

// Applies no_activate, tool_window, the owner and the stacking of `config`
// to `window`, in that order. With none of no_activate, tool_window and
// owner_label set nothing changes, the stacking included. The owner is
// looked up by label through `app`: a missing one fails with
// "owner window not found: <label>", after the first two options were
// applied and before the stacking. Otherwise the first failing step's shell
// text is the error. Main thread.
std::expected<void, std::string> apply_native_window_options(shell::AppHandle& app, shell::Window& window,
                                                             const records::WindowConfig& config);

// Shows `window`: the shell's ordinary show, which gives it the focus, or,
// with no_activate, a show that leaves the focus where it is, followed by
// restacking (kept on top with always_on_top). Errors are the shell's texts.
// Main thread.
std::expected<void, std::string> show_app_window(shell::Window& window, const records::WindowConfig& config);

}  // namespace tavro::window
