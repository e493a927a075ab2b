// The built-in addresses the program shows outside its own pages.
#pragma once

#include <string_view>

namespace tavro::app_config {

// The community's invite page, linked from the sign-in success page.
inline constexpr std::string_view community_invite_url = "https://discord.gg/tavro";

}  // namespace tavro::app_config
