#include "app-config/context.h"

#include <cstdint>
#include <span>

#include "app-config/permissions.h"

#ifndef TAVRO_UPDATER_PUBKEY
#define TAVRO_UPDATER_PUBKEY ""
#endif

// The PNG of default_window_icon.S.
extern "C" const std::uint8_t tavro_default_window_icon[];
extern "C" const std::uint8_t tavro_default_window_icon_end[];

namespace tavro::app_config {

nlohmann::ordered_json updater_settings() {
  nlohmann::ordered_json updater = {{"dangerousInsecureTransportProtocol", true}};
  // The key that update packages are signed with is a build setting.
  if (std::string_view(TAVRO_UPDATER_PUBKEY).size() > 0) updater["pubkey"] = TAVRO_UPDATER_PUBKEY;
  updater["windows"] = {{"installMode", "passive"}};
  return updater;
}

shell::Context run_generated_context(shell::EmbeddedAssetTable assets) {
  shell::Context ctx;
  ctx.identifier = "com.brantoric.tavrodesktop";
  ctx.product_name = "Tavro";
  ctx.version = "1.0.58";
  ctx.package_name = "tavrodesktop";
  // Created hidden and with decorations; the setup routine shows it without.
  ctx.windows.push_back(shell::WindowSpec{
      .label = "main-page",
      .title = "Tavro",
      .url = "index.html",
      .width = 1000,
      .height = 638,
      .min_width = 1000,
      .min_height = 638,
      .center = true,
      .decorations = true,
      .visible = false,
  });
  ctx.service_settings["deep-link"] = {{"desktop", {{"schemes", {"tavro"}}}}};
  ctx.service_settings["updater"] = updater_settings();
  for (const auto& scheme : ctx.service_settings["deep-link"]["desktop"]["schemes"])
    ctx.deep_link_schemes.push_back(scheme.get<std::string>());
  // "$LOCALAPPDATA" names no folder, so its entry admits nothing; the local
  // data folder is the data folder on Linux anyway.
  ctx.asset_scope = {"$APPDATA/**", "$LOCALAPPDATA/**"};
  ctx.acl = resolved_permission_sets();
  ctx.default_window_icon = std::span<const std::uint8_t>(tavro_default_window_icon, tavro_default_window_icon_end);
  ctx.assets = assets;
  return ctx;
}

}  // namespace tavro::app_config
