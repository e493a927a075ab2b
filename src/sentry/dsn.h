// The Sentry DSN: where reports go and the public key that lets them in.
// "<scheme>://<public key>@<host>[:<port>][/<path>]/<project id>".
//
// Guaranteed: parse_dsn accepts only the schemes "https" and "http", a
// non-empty public key without a secret, a host, and a project id of
// decimal digits. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::sentry {

struct Dsn {
  std::string scheme;
  std::string public_key;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;  // before the project id, "" or "/<path>"
  std::string project_id;
  std::string text;  // the DSN as given

  // "<scheme>://<host>[:<port>]<path>/api/<project id>/envelope/".
  std::string envelope_url() const;
  // The X-Sentry-Auth header's value.
  std::string auth_header(std::string_view client) const;
};

std::expected<Dsn, std::string> parse_dsn(std::string_view text);

}  // namespace tavro::sentry
