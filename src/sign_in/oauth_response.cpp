/*
 * Assembles a complete HTTP answer in one string, with the length computed from the body.
 */
#include "sign_in/oauth_response.h"

namespace tavro::sign_in {

std::string oauth_loopback_response(std::string_view status, std::string_view body) {
  std::string response;
  // The extra 128 bytes are room for the headers; a longer status only makes the string grow.
  response.reserve(body.size() + 128);
  response.append("HTTP/1.1 ").append(status).append("\r\n");
  response.append("Content-Type: text/html; charset=utf-8\r\n");
  response.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  response.append("Connection: close\r\n\r\n");
  response.append(body);
  return response;
}

}  // namespace tavro::sign_in
