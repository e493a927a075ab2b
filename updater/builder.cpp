/*
 * Collects the settings of one update check and turns them into an Updater. A builder starts from
 * the recorded environment and configuration, passes by value through the setters, and ends in
 * build_updater, which settles the endpoints and refuses a builder that lacks what an update
 * needs. Callers move the builder in and take the returned one; after a failed setter they hold
 * just the error.
 */
#include "updater/builder.h"

#include <limits>

#include "updater/release.h"

namespace tavro::updater {

// The choice is made at compile time, and an architecture outside the list stops the build. The
// view points to a literal, so it does not expire.
std::string_view build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
#error "no update target is known for this architecture"
#endif
}

UpdaterBuilder new_updater_builder(const AppEnvironment& environment, Config config) {
  UpdaterBuilder builder;
  // Copied before the next line moves the configuration away.
  if (config.windows) builder.installer_args = config.windows->installer_args;
  builder.config = std::move(config);
  builder.app_name = environment.app_name;
  builder.current_version = environment.current_version;
  builder.current_exe = environment.process.current_exe;
  return builder;
}

UpdaterBuilder updater_builder(const UpdaterState& state) {
  UpdaterBuilder builder = new_updater_builder(state.environment, state.config);
  if (!state.environment.process.args.empty()) builder = add_process_args(std::move(builder), state.environment.process.args);
  if (state.on_before_exit) builder = set_on_before_exit(std::move(builder), state.on_before_exit);
  return builder;
}

std::expected<UpdaterBuilder, UpdaterError> set_header(UpdaterBuilder builder, std::string_view name,
                                                       std::string_view value) {
  if (auto inserted = builder.headers.insert(name, value); !inserted)
    return std::unexpected(UpdaterError::http_request(std::move(inserted.error())));
  return builder;
}

std::expected<UpdaterBuilder, UpdaterError> set_endpoints(UpdaterBuilder builder, std::vector<url::Url> endpoints) {
  // The check comes first, so a refused list is never stored. An empty list passes and is stored
  // as set, which keeps build_updater from falling back to the configuration's endpoints.
  if (auto checked = validate_endpoints(endpoints); !checked) return std::unexpected(std::move(checked.error()));
  builder.endpoints = std::move(endpoints);
  return builder;
}

UpdaterBuilder set_timeout(UpdaterBuilder builder, std::chrono::nanoseconds timeout) {
  builder.timeout = timeout;
  return builder;
}

UpdaterBuilder set_proxy(UpdaterBuilder builder, url::Url proxy) {
  builder.proxy = std::move(proxy);
  return builder;
}

UpdaterBuilder set_target(UpdaterBuilder builder, std::string target) {
  builder.target = std::move(target);
  return builder;
}

UpdaterBuilder set_version_comparator(UpdaterBuilder builder, VersionComparator comparator) {
  builder.version_comparator = std::move(comparator);
  return builder;
}

UpdaterBuilder set_on_before_exit(UpdaterBuilder builder, ExitHook hook) {
  builder.on_before_exit = std::move(hook);
  return builder;
}

UpdaterBuilder add_process_args(UpdaterBuilder builder, const std::vector<std::string>& args) {
  // Appends to the arguments already there, where the other setters replace.
  builder.process_args.insert(builder.process_args.end(), args.begin(), args.end());
  return builder;
}

std::chrono::nanoseconds timeout_from_millis(std::uint64_t millis) {
  // Past what nanoseconds hold (292 years) the time-out is as good as none.
  constexpr std::uint64_t largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 1'000'000;
  // The limit is 9,223,372,036,854 ms; one more would overflow the signed 64-bit count of
  // nanoseconds.
  if (millis > largest) return std::chrono::nanoseconds::max();
  // 1500 becomes 1 s plus 500 * 1,000,000 ns.
  return std::chrono::seconds(millis / 1000) + std::chrono::nanoseconds((millis % 1000) * 1'000'000);
}

std::expected<Updater, UpdaterError> build_updater(UpdaterBuilder builder) {
  // A list set on the builder wins even when it is empty. The configuration's list is copied, not
  // moved, because the configuration goes into the updater whole.
  std::vector<url::Url> endpoints = builder.endpoints ? std::move(*builder.endpoints) : builder.config.endpoints;
  if (endpoints.empty()) return std::unexpected(UpdaterError::no_endpoints());
  // Must come before the parent check, which reads the path. A builder that was never given a path
  // holds an error and ends here.
  if (!builder.current_exe) return std::unexpected(UpdaterError::io(builder.current_exe.error()));
  // A bare "tavro-desktop" is refused, while "/opt/tavro/tavro-desktop" has the folder
  // "/opt/tavro".
  if (!builder.current_exe->has_parent_path()) return std::unexpected(UpdaterError::no_extract_path());
  Updater updater;
  updater.config = std::move(builder.config);
  updater.app_name = std::move(builder.app_name);
  updater.current_version = std::move(builder.current_version);
  updater.endpoints = std::move(endpoints);
  updater.headers = std::move(builder.headers);
  updater.timeout = builder.timeout;
  updater.proxy = std::move(builder.proxy);
  updater.target = std::move(builder.target);
  updater.arch = std::string(build_arch());
  updater.version_comparator = std::move(builder.version_comparator);
  updater.installer_args = std::move(builder.installer_args);
  updater.process_args = std::move(builder.process_args);
  updater.on_before_exit = std::move(builder.on_before_exit);
  return updater;
}

VersionComparator versions_differ_comparator() {
  // Made once, on the first call, even when threads race for it. Later calls share the same
  // object, so two results compare equal as pointers.
  static const VersionComparator shared = std::make_shared<const std::function<bool(const semver::Version&, const RemoteRelease&)>>(
      [](const semver::Version& current, const RemoteRelease& release) { return versions_differ(current, release); });
  return shared;
}

}  // namespace tavro::updater
