// The tray icon over GtkStatusIcon (see tray.h).
#pragma once

#include "platform/tray.h"

namespace tavro::platform {

// Needs the toolkit initialised. Fails when the icon image cannot be read.
std::expected<std::unique_ptr<TrayIcon>, std::string> make_status_icon_tray(TraySpec spec);

}  // namespace tavro::platform
