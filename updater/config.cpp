/*
 * Judges URLs by scheme and host, then applies that judgement to a configuration once its JSON has
 * been read, so a reading error is returned before an endpoint is looked at.
 */
#include "updater/config.h"

#include <variant>

namespace tavro::updater {

bool is_secure_endpoint(const url::Url& url) {
  if (url.scheme() == "https") return true;
  if (url.scheme() != "http" || !url.host()) return false;
  const url::Host& host = *url.host();
  if (const auto* v4 = std::get_if<url::Ipv4>(&host)) return (v4->address >> 24) == 127;
  if (const auto* v6 = std::get_if<url::Ipv6>(&host)) return v6->pieces == std::array<std::uint16_t, 8>{0, 0, 0, 0, 0, 0, 0, 1};
  // The match is on the whole name, so "localhost.example" fails.
  if (const auto* domain = std::get_if<url::Domain>(&host)) return domain->ascii == "localhost";
  return false;
}

std::expected<void, UpdaterError> validate_endpoints(const std::vector<url::Url>& endpoints) {
  for (const url::Url& endpoint : endpoints) {
    if (!is_secure_endpoint(endpoint)) return std::unexpected(UpdaterError::insecure_endpoint());
  }
  return {};
}

std::expected<Config, std::string> load_updater_config(const json::Value& value) {
  auto config = records::read_updater_config(value);
  if (!config) return std::unexpected(std::move(config.error()));
  if (auto checked = validate_endpoints(config->endpoints); !checked) return std::unexpected(checked.error().text());
  return config;
}

}  // namespace tavro::updater
