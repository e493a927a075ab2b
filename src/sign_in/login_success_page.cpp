/*
 * Builds the sign-in success page from bytes linked into the program. Each file is marked by a
 * start and an end symbol, which become views without a copy. The page begins as a copy of the
 * template, in which each placeholder is replaced in turn by an encoded image or an address.
 */
#include "sign_in/login_success_page.h"

#include "app-config/links.h"
#include "base/base64.h"

// The files, placed by login_success_files.S.
extern "C" {
extern const unsigned char tavro_login_template[], tavro_login_template_end[];
extern const unsigned char tavro_login_favicon[], tavro_login_favicon_end[];
extern const unsigned char tavro_login_logo[], tavro_login_logo_end[];
extern const unsigned char tavro_login_success[], tavro_login_success_end[];
extern const unsigned char tavro_login_discord[], tavro_login_discord_end[];
}

namespace tavro::sign_in {
namespace {

// The end symbol lies one past the last byte, so the difference of the two addresses is the
// length.
std::span<const unsigned char> between(const unsigned char* begin, const unsigned char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

// `prefix` followed by the standard base64 of `bytes`.
std::string data_uri(std::string_view prefix, std::span<const unsigned char> bytes) {
  return std::string(prefix) + base::base64_encode(bytes);
}

// The search goes on behind the inserted value, so a value that contains the placeholder cannot
// cause an endless loop. The placeholder must not be empty, as an empty text is found at every
// position.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

LoginSuccessFiles login_success_files() {
  const auto html = between(tavro_login_template, tavro_login_template_end);
  // The views point into the program's own data and stay valid for as long as it runs.
  return LoginSuccessFiles{
      .template_html = {reinterpret_cast<const char*>(html.data()), html.size()},
      .favicon = between(tavro_login_favicon, tavro_login_favicon_end),
      .tavro_logo = between(tavro_login_logo, tavro_login_logo_end),
      .login_success = between(tavro_login_success, tavro_login_success_end),
      .discord_logo = between(tavro_login_discord, tavro_login_discord_end),
  };
}

std::string login_success_page() {
  const LoginSuccessFiles files = login_success_files();
  std::string page(files.template_html);
  // Each later call also searches the text inserted before it. Standard base64 has no underscore,
  // so an image cannot bring in a placeholder.
  replace_all(page, "__FAVICON_SRC__", data_uri("data:image/x-icon;base64,", files.favicon));
  replace_all(page, "__TAVRO_LOGO_SRC__", data_uri("data:image/png;base64,", files.tavro_logo));
  replace_all(page, "__LOGIN_SUCCESS_SRC__", data_uri("data:image/png;base64,", files.login_success));
  replace_all(page, "__DISCORD_LOGO_SRC__", data_uri("data:image/png;base64,", files.discord_logo));
  replace_all(page, "__TAVRO_APP_OPEN_URL__", login_success_app_open_url);
  replace_all(page, "__DISCORD_COMMUNITY_URL__", app_config::community_invite_url);
  return page;
}

}  // namespace tavro::sign_in
