// The updater's records: its configuration (the "updater" entry of the
// built-in context) and the release manifest of an update endpoint, read by
// value reading. None of them is ever written by the program.
//
// Beside the common rules of value reading these records have aliases (a
// key and its alias fill one field; both at once are "duplicate field"
// naming the main key) and defaulted fields. Every reason is one line
// without a position. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/enumeration.h"
#include "json/value.h"
#include "semver/version.h"
#include "url/url.h"

namespace tavro::records {

// How much of its interface the Windows installer shows.
enum class WindowsUpdateInstallMode : std::uint8_t { basic_ui, quiet, passive };

// The Windows installer settings: "installerArgs" (alias "installer-args")
// and "installMode" (alias "install-mode"), both defaulted.
struct WindowsConfig {
  std::vector<std::string> installer_args;
  WindowsUpdateInstallMode install_mode = WindowsUpdateInstallMode::passive;

  friend bool operator==(const WindowsConfig&, const WindowsConfig&) = default;
};

// The updater configuration. The three flags (each with a hyphenated alias)
// and "endpoints" are defaulted, "pubkey" is required, "windows" optional
// (null gives none).
struct Config {
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  std::vector<url::Url> endpoints;
  std::string pubkey;
  std::optional<WindowsConfig> windows;

  friend bool operator==(const Config&, const Config&) = default;
};

// One package of a release: "url" (an absolute URL) and "signature", both
// required and neither nullable.
struct ReleaseManifestPlatform {
  url::Url url;
  std::string signature;

  friend bool operator==(const ReleaseManifestPlatform&, const ReleaseManifestPlatform&) = default;
};

// The release manifest as read: "version" (alias "name") required, the
// rest optional (null is none).
struct InnerRemoteRelease {
  semver::Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::unordered_map<std::string, ReleaseManifestPlatform>> platforms;
  std::optional<url::Url> url;
  std::optional<std::string> signature;

  friend bool operator==(const InnerRemoteRelease&, const InnerRemoteRelease&) = default;
};

std::expected<Config, std::string> read_updater_config(const json::Value& value);
std::expected<WindowsConfig, std::string> read_updater_windows_config(const json::Value& value);
// The member named exactly (case included) "basicUi", "quiet" or "passive".
std::expected<WindowsUpdateInstallMode, std::string> read_windows_update_install_mode(std::string_view name);
std::expected<InnerRemoteRelease, std::string> read_inner_remote_release(const json::Value& value);
std::expected<ReleaseManifestPlatform, std::string> read_release_manifest_platform(const json::Value& value);
// A version value: a JSON string, its leading lower-case "v"s dropped, that
// is a semantic version; the reasons are the version parser's.
std::expected<semver::Version, std::string> parse_release_version(const json::Value& value);

}  // namespace tavro::records

template <>
struct tavro::json::EnumNames<tavro::records::WindowsUpdateInstallMode> {
  static constexpr std::array<std::string_view, 3> names{"basicUi", "quiet", "passive"};
};
