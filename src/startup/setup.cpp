/*
 * Connects the shell's events to the program's own handling. The setup routine registers the link
 * schemes, prepares the main window and adds the tray; links arriving later go from the listener
 * through parsing to one event per URL. Window and tray events are passed on to the window module.
 */
#include "startup/setup.h"

#include "base/json_quote.h"
#include "json/parse.h"
#include "json/value.h"
#include "shell/context.h"
#include "shell/log.h"
#include "shell/services/deep_link.h"
#include "window/main_window.h"

namespace tavro::startup {
namespace {

constexpr std::string_view kTarget = "tavrodesktop_lib";

platform::TraySpec tray_spec(shell::AppHandle& app) {
  platform::TraySpec spec;
  spec.id = "main";
  spec.tooltip = app.context().product_name;
  spec.icon_png.assign(app.context().default_window_icon.begin(), app.context().default_window_icon.end());
  spec.menu = {platform::TrayMenuItem{"windows-tray-quit", "关闭", true}};
  spec.menu_on_left_click = false;
  // Both callbacks hold `app` by reference, so the app handle must outlive the tray icon.
  spec.on_menu = [&app](const std::string& id) { window::on_tray_menu_event(app, id); };
  spec.on_icon = [&app](const platform::TrayIconEvent& event) { window::on_tray_icon_event(app, event); };
  return spec;
}

}  // namespace

std::expected<void, std::string> setup_app(shell::AppHandle& app) {
  // The cast gives null for a service of another type as well as for a null pointer, so one check
  // covers both.
  auto* deep_link = dynamic_cast<shell::services::DeepLinkService*>(app.service(shell::services::DeepLinkService::kName));
  if (!deep_link) return std::unexpected(std::string("the deep-link service is not registered"));
  if (auto registered = deep_link->register_schemes(); !registered) return registered;
  deep_link->listen([&app](const std::string& payload) { on_new_deep_link_urls(app, payload); });

  shell::Window* main = app.get_window("main-page");
  if (!main) return std::unexpected(std::string("window not found"));
  if (auto r = main->set_decorations(false); !r) return r;
  if (auto r = main->set_skip_taskbar(false); !r) return r;
  // The steps run in this order, and the first one that fails ends the setup before the tray is
  // added.
  for (auto step : {&shell::Window::show, &shell::Window::unminimize, &shell::Window::set_focus}) {
    if (auto r = (main->*step)(); !r) return r;
  }
  return app.add_tray(tray_spec(app));
}

void on_new_deep_link_urls(shell::AppHandle& app, const std::string& payload_json) {
  auto parsed = json::parse_value(payload_json);
  if (!parsed || !parsed->is_array()) return;
  std::vector<url::Url> urls;
  for (const auto& element : parsed->as_array()) {
    if (!element.is_string()) return;
    auto url = url::Url::parse(element.as_string());
    if (!url) return;
    urls.push_back(std::move(*url));
  }
  handle_deep_link_urls(app, urls);
}

void handle_deep_link_urls(shell::AppHandle& app, const std::vector<url::Url>& urls) {
  for (const auto& url : urls) {
    const std::string href = url.href();
    LOG_DEBUG(kTarget, "deep-link received url_scheme={}", href.substr(0, href.find(':')));
    app.emit(kDeepLinkEvent, "{\"url\":" + base::json_quoted(href) + "}");
  }
}

void on_window_event(shell::AppHandle& app, shell::WindowEvent& event) { window::on_window_event(app, event); }

}  // namespace tavro::startup
