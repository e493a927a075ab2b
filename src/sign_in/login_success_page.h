// The page the browser shows when the sign-in listener has taken Google's
// redirect: one self-contained HTML document (English only) whose images
// are inline data URIs, built from a template and four image files that are
// compiled into the program.
//
// Guaranteed: touches no file, network or state; the images are encoded
// anew on every call. Any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tavro::sign_in {

// The address of the page's button back to the application.
inline constexpr std::string_view login_success_app_open_url = "tavro://google-oauth-success";

// The template filled in this order: the icon, the logo, the illustration
// and the community logo as data URIs (base64 with padding, no line breaks),
// then the app-open address and the community invite link.
std::string login_success_page();

// The built-in files, as the program holds them.
struct LoginSuccessFiles {
  std::string_view template_html;
  std::span<const unsigned char> favicon;        // the application icon (ICO)
  std::span<const unsigned char> tavro_logo;     // PNG
  std::span<const unsigned char> login_success;  // PNG
  std::span<const unsigned char> discord_logo;   // PNG
};
LoginSuccessFiles login_success_files();

}  // namespace tavro::sign_in
