#include "app-config/context.h"

#include <cstdint>
#include <span>

// The PNG of default_window_icon.S.
extern "C" const std::uint8_t tavro_default_window_icon[];
extern "C" const std::uint8_t tavro_default_window_icon_end[];

namespace tavro::app_config {

shell::Context run_generated_context(shell::EmbeddedAssetTable assets) {
  shell::Context ctx;
  ctx.identifier = "com.brantoric.tavrodesktop";
  ctx.product_name = "Tavro";
  ctx.version = "1.0.58";
  ctx.deep_link_schemes = {"tavro"};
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
  ctx.default_window_icon = std::span<const std::uint8_t>(tavro_default_window_icon, tavro_default_window_icon_end);
  ctx.assets = assets;
  return ctx;
}

}  // namespace tavro::app_config
