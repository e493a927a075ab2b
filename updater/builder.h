// The updater of one check: a fresh UpdaterBuilder made from UpdaterState,
// adjusted with the caller's arguments, then built into an Updater. Each
// operation takes the builder and gives it back changed; a failed one gives
// an UpdaterError instead, and the builder is gone.
//
// Threads: builders and updaters belong to the task that made them; the
// version comparator and the exit hook are shared, immutable callables that
// any thread may call.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_client/header_map.h"
#include "semver/version.h"
#include "updater/config.h"
#include "updater/errors.h"
#include "updater/state.h"
#include "url/url.h"

namespace tavro::updater {

struct RemoteRelease;

// Decides whether a release is an update, in place of "strictly newer".
using VersionComparator = std::shared_ptr<const std::function<bool(const semver::Version&, const RemoteRelease&)>>;

struct UpdaterBuilder {
  Config config;
  std::string app_name;
  semver::Version current_version;
  std::vector<std::string> installer_args;
  std::vector<std::string> process_args;
  http::HeaderMap headers;
  std::optional<std::vector<url::Url>> endpoints;  // none: the configuration's
  std::optional<std::string> target;
  std::optional<std::chrono::nanoseconds> timeout;
  std::optional<url::Url> proxy;
  VersionComparator version_comparator;
  ExitHook on_before_exit;
  // The running executable as start-up recorded it.
  std::expected<std::filesystem::path, std::error_code> current_exe = std::unexpected(std::error_code());
};

struct Updater {
  Config config;
  std::string app_name;
  semver::Version current_version;
  std::vector<url::Url> endpoints;  // never empty
  http::HeaderMap headers;
  std::optional<std::chrono::nanoseconds> timeout;
  std::optional<url::Url> proxy;
  std::optional<std::string> target;
  std::string arch;  // the architecture this program is built for
  VersionComparator version_comparator;
  std::vector<std::string> installer_args;
  std::vector<std::string> process_args;
  ExitHook on_before_exit;
};

// "x86_64" (or the architecture this program is built for).
std::string_view build_arch();

// A builder with the defaults: the configuration's Windows installer
// arguments, no process arguments, headers, endpoints, target, time-out,
// proxy, comparator or hook.
UpdaterBuilder new_updater_builder(const AppEnvironment& environment, Config config);
// new_updater_builder with the state's configuration, then the recorded
// command line as the process arguments and the state's exit hook.
UpdaterBuilder updater_builder(const UpdaterState& state);

// Replaces every earlier value of the name; the name is judged first.
// HttpRequest "invalid HTTP header name" or "failed to parse header value".
std::expected<UpdaterBuilder, UpdaterError> set_header(UpdaterBuilder builder, std::string_view name,
                                                       std::string_view value);
// Every endpoint must be secure (config.h); InsecureEndpoint otherwise.
std::expected<UpdaterBuilder, UpdaterError> set_endpoints(UpdaterBuilder builder, std::vector<url::Url> endpoints);
UpdaterBuilder set_timeout(UpdaterBuilder builder, std::chrono::nanoseconds timeout);
UpdaterBuilder set_proxy(UpdaterBuilder builder, url::Url proxy);
UpdaterBuilder set_target(UpdaterBuilder builder, std::string target);
UpdaterBuilder set_version_comparator(UpdaterBuilder builder, VersionComparator comparator);
UpdaterBuilder set_on_before_exit(UpdaterBuilder builder, ExitHook hook);
UpdaterBuilder add_process_args(UpdaterBuilder builder, const std::vector<std::string>& args);

// A time-out given in milliseconds: whole seconds and nanoseconds.
std::chrono::nanoseconds timeout_from_millis(std::uint64_t millis);

// NoEndpoints for an empty endpoint list, Io when the executable's path is
// unknown, NoExtractPath when it has no parent folder.
std::expected<Updater, UpdaterError> build_updater(UpdaterBuilder builder);

// The comparator that admits any other version, downgrades included.
VersionComparator versions_differ_comparator();

}  // namespace tavro::updater
