// The sign-in listener's answers to the browser.
//
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace tavro::sign_in {

inline constexpr std::string_view oauth_status_ok = "200 OK";
inline constexpr std::string_view oauth_status_bad_request = "400 Bad Request";
// The body of every "400 Bad Request".
inline constexpr std::string_view oauth_invalid_callback_body = "Invalid OAuth callback.";

// "HTTP/1.1 <status>", then Content-Type (HTML, UTF-8), Content-Length (the
// body's length in bytes) and "Connection: close", each line ended by CR LF,
// an empty line and the body.
std::string oauth_loopback_response(std::string_view status, std::string_view body);

}  // namespace tavro::sign_in
