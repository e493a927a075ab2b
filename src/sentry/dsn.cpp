#include "sentry/dsn.h"

#include <charconv>
#include <cstdint>

namespace tavro::sentry {
namespace {

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool has_forbidden(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

std::string Dsn::envelope_url() const {
  std::string url = scheme + "://" + host;
  if (port) url += ":" + std::to_string(*port);
  return url + path + "/api/" + project_id + "/envelope/";
}

std::string Dsn::auth_header(std::string_view client) const {
  return "Sentry sentry_version=7, sentry_client=" + std::string(client) + ", sentry_key=" + public_key;
}

std::expected<Dsn, std::string> parse_dsn(std::string_view text) {
  Dsn dsn;
  dsn.text = std::string(text);
  if (text.empty()) return std::unexpected("empty DSN");
  if (has_forbidden(text)) return std::unexpected("DSN holds white space or control characters");
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return std::unexpected("DSN without a scheme");
  dsn.scheme = std::string(text.substr(0, scheme_end));
  if (dsn.scheme != "https" && dsn.scheme != "http") return std::unexpected("DSN scheme is not http or https");
  std::string_view rest = text.substr(scheme_end + 3);

  const auto at = rest.find('@');
  const auto first_slash = rest.find('/');
  if (at == std::string_view::npos || (first_slash != std::string_view::npos && at > first_slash))
    return std::unexpected("DSN without a public key");
  const std::string_view key = rest.substr(0, at);
  if (key.empty() || key.find(':') != std::string_view::npos)
    return std::unexpected("DSN public key is empty or carries a secret");
  dsn.public_key = std::string(key);
  rest = rest.substr(at + 1);

  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::unexpected("DSN without a project id");
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = rest.substr(slash);
  if (const auto colon = authority.rfind(':'); colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (!all_digits(digits) || error != std::errc{} || end != digits.data() + digits.size())
      return std::unexpected("DSN port is not a number");
    dsn.port = port;
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::unexpected("DSN without a host");
  dsn.host = std::string(authority);

  while (path.ends_with('/')) path.remove_suffix(1);
  const auto last = path.rfind('/');
  const std::string_view project = path.substr(last + 1);
  if (!all_digits(project)) return std::unexpected("DSN project id is not a number");
  dsn.project_id = std::string(project);
  dsn.path = std::string(path.substr(0, last));
  if (dsn.path.find_first_of("?#") != std::string::npos) return std::unexpected("DSN path holds a query");
  return dsn;
}

}  // namespace tavro::sentry
