// How a WindowConfig from a page becomes the window the shell creates.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/window_config.h"
#include "shell/window.h"

namespace tavro::window {

// True when the window must be created hidden and shown only after its
// native options are applied: `visible`, not `desktop_shell`, and any of
// `no_activate`, `tool_window` or `owner_label`.
bool needs_deferred_show(const records::WindowConfig& config);

// The shell's creation settings for `config`: the url always as a path of the
// app's pages; visible at creation only when `visible` and neither
// `desktop_shell` nor a deferred show; a minimum size always for a
// desktop-shell window (each side from the config or 1000 by 638) and for
// other windows only when both sides are given; centred when `center`, else
// placed at the position when both coordinates are given, else where the
// shell puts it. Pure; cannot fail.
shell::WindowSpec window_spec_for(const records::WindowConfig& config);

// Why `url` is no page of the app, or none when it is one: a URL with a
// scheme ("https:", "file:", "javascript:") or a leading "//" names
// something outside the embedded front end.
std::optional<std::string> foreign_url_error(std::string_view url);

}  // namespace tavro::window
