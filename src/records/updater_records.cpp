/*
 * Ties each updater struct to its JSON form and gives callers plain functions to read them. A
 * RecordSchema specialisation lists the keys, the member each key fills and, where the member's
 * type alone does not decide it, the kind that reads it. The functions pass a parsed value to
 * json::read_as, which works from that schema; nested records are read by their own. The
 * specialisations stand above the functions because they must be declared before a use
 * instantiates the template.
 */
#include "records/updater_records.h"

#include "json/codec.h"
#include "records/updater_kinds.h"

namespace tavro::json {

template <>
struct RecordSchema<records::WindowsConfig> {
  using R = records::WindowsConfig;
  static constexpr std::string_view name = "WindowsConfig";
  static constexpr auto fields = std::tuple{
      defaulted_field("installerArgs", &R::installer_args).with_alias("installer-args"),
      defaulted_field("installMode", &R::install_mode).with_alias("install-mode"),
  };
};

template <>
struct RecordSchema<records::Config> {
  using R = records::Config;
  static constexpr std::string_view name = "Config";
  // The tuple's order is also the order of the array form: `[false,false,false,[],"K",null]` has
  // pubkey fifth. Moving an entry changes which member an array element fills.
  static constexpr auto fields = std::tuple{
      defaulted_field("dangerousInsecureTransportProtocol", &R::dangerous_insecure_transport_protocol)
          .with_alias("dangerous-insecure-transport-protocol"),
      defaulted_field("dangerousAcceptInvalidCerts", &R::dangerous_accept_invalid_certs)
          .with_alias("dangerous-accept-invalid-certs"),
      defaulted_field("dangerousAcceptInvalidHostnames", &R::dangerous_accept_invalid_hostnames)
          .with_alias("dangerous-accept-invalid-hostnames"),
      defaulted_field<ListOf<records::UrlKind>>("endpoints", &R::endpoints),
      required_field("pubkey", &R::pubkey),
      optional_field("windows", &R::windows),
  };
};

template <>
struct RecordSchema<records::ReleaseManifestPlatform> {
  using R = records::ReleaseManifestPlatform;
  static constexpr std::string_view name = "ReleaseManifestPlatform";
  static constexpr auto fields = std::tuple{
      required_field<records::UrlKind>("url", &R::url),
      required_field("signature", &R::signature),
  };
};

template <>
struct RecordSchema<records::InnerRemoteRelease> {
  using R = records::InnerRemoteRelease;
  static constexpr std::string_view name = "InnerRemoteRelease";
  // The version kind drops leading "v"s before parsing, while pub_date is held as plain text. Each
  // platforms entry is read by the ReleaseManifestPlatform schema.
  static constexpr auto fields = std::tuple{
      required_field<records::VersionTextKind>("version", &R::version).with_alias("name"),
      optional_field("notes", &R::notes),
      optional_field("pub_date", &R::pub_date),
      optional_field("platforms", &R::platforms),
      optional_field<records::UrlKind>("url", &R::url),
      optional_field("signature", &R::signature),
  };
};

}  // namespace tavro::json

namespace tavro::records {

std::expected<Config, std::string> read_updater_config(const json::Value& value) {
  return json::read_as<Config>(value);
}

std::expected<WindowsConfig, std::string> read_updater_windows_config(const json::Value& value) {
  return json::read_as<WindowsConfig>(value);
}

std::expected<WindowsUpdateInstallMode, std::string> read_windows_update_install_mode(std::string_view name) {
  return json::enum_from_name<WindowsUpdateInstallMode>(name);
}

std::expected<InnerRemoteRelease, std::string> read_inner_remote_release(const json::Value& value) {
  return json::read_as<InnerRemoteRelease>(value);
}

std::expected<ReleaseManifestPlatform, std::string> read_release_manifest_platform(const json::Value& value) {
  return json::read_as<ReleaseManifestPlatform>(value);
}

// Names the kind explicitly, so a lone version value gets the same "v" dropping as the manifest's
// version field.
std::expected<semver::Version, std::string> parse_release_version(const json::Value& value) {
  return json::read_as<semver::Version, VersionTextKind>(value);
}

}  // namespace tavro::records
