// The window-level handlers that start-up installs.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.h"
#include "url/url.h"

namespace tavro::startup {

// The event each deep link reaches the pages as.
inline constexpr std::string_view kDeepLinkEvent = "tavro://deep-link";

// The setup routine, run once when the event loop is ready: registers the
// deep-link schemes and passes every later "deep-link://new-url" to the
// pages as "tavro://deep-link" {url}; shows "main-page" without
// decorations, on the taskbar, unminimised and focused; puts up the tray
// icon "main" with its one item "windows-tray-quit" ("关闭"). The first
// failure is the error, and no later step runs.
std::expected<void, std::string> setup_app(shell::AppHandle& app);

// The listener of "deep-link://new-url": a payload that is a JSON array of
// valid URLs is handed on whole, in order; anything else is ignored.
void on_new_deep_link_urls(shell::AppHandle& app, const std::string& payload_json);

// Each URL: a debug record with its scheme, then "tavro://deep-link" {url}.
void handle_deep_link_urls(shell::AppHandle& app, const std::vector<url::Url>& urls);

// The window-event handler.
void on_window_event(shell::AppHandle& app, shell::WindowEvent& event);

}  // namespace tavro::startup
