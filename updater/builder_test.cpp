/*
 * Checks the way from a recorded state to a finished Updater: the defaults, each setter's effect
 * or refusal, and the errors of the final build. The helpers make a state with fixed values, so a
 * test spells out just the setting it is about. Nothing here goes to the network; the last tests
 * cover the time-out conversion and the comparator on their own.
 */
#include "updater/builder.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "updater/release.h"

namespace tavro::updater {
namespace {

using namespace std::chrono_literals;

AppEnvironment environment(std::vector<std::string> args = {"/opt/tavro/tavro-desktop", "--minimized"}) {
  return AppEnvironment{"Tavro", semver::parse("1.2.0").value(),
                        ProcessRecord{std::move(args), std::filesystem::path("/opt/tavro/tavro-desktop")}};
}

UpdaterState state(Config config = {}) { return UpdaterState{std::move(config), environment()}; }

// value() throws when the text does not parse, so a mistyped URL fails the test at once.
url::Url url_of(const char* text) { return url::Url::parse(text).value(); }

TEST(UpdaterBuilder, DefaultsComeFromTheStateAndTheRecordedCommandLine) {
  Config config;
  config.windows = WindowsConfig{{"/S", "/D=x"}, WindowsUpdateInstallMode::quiet};
  const UpdaterBuilder builder = updater_builder(state(config));
  EXPECT_EQ(builder.app_name, "Tavro");
  EXPECT_EQ(semver::to_string(builder.current_version), "1.2.0");
  EXPECT_EQ(builder.installer_args, (std::vector<std::string>{"/S", "/D=x"}));
  // The program's own path stays first, because the recorded command line is taken whole.
  EXPECT_EQ(builder.process_args, (std::vector<std::string>{"/opt/tavro/tavro-desktop", "--minimized"}));
  EXPECT_TRUE(builder.headers.empty());
  // Any one of these being set makes the whole expression true and fails the check.
  EXPECT_FALSE(builder.endpoints || builder.target || builder.timeout || builder.proxy);
  EXPECT_FALSE(builder.version_comparator || builder.on_before_exit);
}

TEST(UpdaterBuilder, WithoutWindowsSettingsThereAreNoInstallerArguments) {
  EXPECT_TRUE(updater_builder(state()).installer_args.empty());
}

TEST(UpdaterBuilder, ProcessArgumentsAreOnlyWhatWasRecorded) {
  EXPECT_EQ(updater_builder(UpdaterState{{}, environment({"/opt/tavro/tavro-desktop"})}).process_args,
            (std::vector<std::string>{"/opt/tavro/tavro-desktop"}));
  EXPECT_TRUE(updater_builder(UpdaterState{{}, environment({})}).process_args.empty());
}

TEST(UpdaterBuilder, AHeaderReplacesEveryEarlierValueOfItsName) {
  auto builder = set_header(updater_builder(state()), "Accept-Language", "en");
  ASSERT_TRUE(builder);
  builder = set_header(std::move(*builder), "accept-language", "ja");
  ASSERT_TRUE(builder);
  // A single entry is left although the two calls spelt the name differently, so names are matched
  // without regard to letter case.
  EXPECT_EQ(builder->headers.entries(), (std::vector<http::HeaderMap::Entry>{{"accept-language", "ja"}}));
}

TEST(UpdaterBuilder, ABadHeaderNameOrValueIsAnHttpRequestError) {
  auto name = set_header(updater_builder(state()), "Accept Language", "en");
  ASSERT_FALSE(name);
  EXPECT_EQ(name.error().kind(), UpdaterError::Kind::HttpRequest);
  EXPECT_EQ(name.error().text(), "invalid HTTP header name");
  // The name is valid here, so the error can come only from the line break in the value.
  auto value = set_header(updater_builder(state()), "X-A", "line\nbreak");
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().text(), "failed to parse header value");
}

TEST(UpdaterBuilder, EndpointsMustBeSecureAndAnEmptyListDoesNotFallBack) {
  Config config;
  config.endpoints = {url_of("https://configured.example/l")};
  auto insecure = set_endpoints(updater_builder(state(config)), {url_of("http://updates.example/l")});
  ASSERT_FALSE(insecure);
  EXPECT_EQ(insecure.error().text(), "The configured updater endpoint must use a secure protocol like `https`.");
  auto empty = set_endpoints(updater_builder(state(config)), {});
  ASSERT_TRUE(empty);
  // The configuration does have an endpoint, so this failure shows that the empty list set on the
  // builder took precedence over it.
  auto built = build_updater(std::move(*empty));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().text(), "Updater does not have any endpoints set.");
}

TEST(UpdaterBuilder, WithoutEndpointsOfItsOwnTheConfigurationsAreUsed) {
  Config config;
  config.endpoints = {url_of("https://configured.example/l")};
  auto built = build_updater(updater_builder(state(config)));
  ASSERT_TRUE(built);
  // The state was given a copy, so the local configuration still holds the list to compare with.
  EXPECT_EQ(built->endpoints, config.endpoints);
  EXPECT_EQ(build_updater(updater_builder(state())).error().text(), "Updater does not have any endpoints set.");
}

TEST(UpdaterBuilder, TheBuiltUpdaterCarriesTheSettings) {
  auto builder = set_endpoints(updater_builder(state()), {url_of("https://u.example/l"), url_of("http://127.0.0.1/l")});
  ASSERT_TRUE(builder);
  auto hook = std::make_shared<const std::function<void()>>([] {});
  // The calls run from the inside out: time-out, proxy, target, comparator, then hook. Each takes
  // over the builder the one before it returned, so the first builder is moved from once and not
  // used again.
  UpdaterBuilder b = set_on_before_exit(
      set_version_comparator(set_target(set_proxy(set_timeout(std::move(*builder), 2s), url_of("http://127.0.0.1:3128")),
                                        "linux-x86_64-deb"),
                             versions_differ_comparator()),
      hook);
  auto built = build_updater(std::move(b));
  ASSERT_TRUE(built);
  EXPECT_EQ(built->endpoints.size(), 2u);
  EXPECT_EQ(built->timeout, 2s);
  // The slash at the end is added by the parser, since an http URL has at least the path "/".
  EXPECT_EQ(built->proxy->href(), "http://127.0.0.1:3128/");
  EXPECT_EQ(built->target, "linux-x86_64-deb");
  EXPECT_EQ(built->arch, "x86_64");
  // Compares pointers, not behaviour; it holds because versions_differ_comparator gives out one
  // shared object.
  EXPECT_EQ(built->version_comparator, versions_differ_comparator());
  EXPECT_EQ(built->on_before_exit, hook);
  EXPECT_EQ(built->app_name, "Tavro");
}

TEST(UpdaterBuilder, AnUnknownExecutablePathIsAnIoErrorAndOneWithoutAFolderNoExtractPath) {
  Config config;
  config.endpoints = {url_of("https://u.example/l")};
  UpdaterBuilder unknown = updater_builder(state(config));
  // Overwritten after the builder is made, because the environment helper always records a valid
  // path. ENOENT is error 2, the number expected in the text below.
  unknown.current_exe = std::unexpected(std::error_code(ENOENT, std::generic_category()));
  EXPECT_EQ(build_updater(std::move(unknown)).error().text(), "No such file or directory (os error 2)");
  UpdaterBuilder bare = updater_builder(state(config));
  // A relative name without a slash has no parent path, though the path itself is known.
  bare.current_exe = std::filesystem::path("tavro-desktop");
  EXPECT_EQ(build_updater(std::move(bare)).error().text(), "Failed to determine updater package extract path.");
}

TEST(UpdaterBuilder, MillisecondsBecomeWholeSecondsAndNanoseconds) {
  EXPECT_EQ(timeout_from_millis(1500), 1s + 500'000'000ns);
  EXPECT_EQ(timeout_from_millis(0), 0ns);
  EXPECT_EQ(timeout_from_millis(30'000), 30s);
  // Far above the largest count that fits, so the result is capped instead of wrapping round to a
  // small or negative time-out.
  EXPECT_EQ(timeout_from_millis(UINT64_MAX), std::chrono::nanoseconds::max());
}

TEST(VersionsDifferComparator, RefusesOnlyAnIdenticalVersion) {
  // The pointer returned here is a temporary, but the reference stays valid because the function
  // keeps its own static copy of it.
  const auto& differ = *versions_differ_comparator();
  const auto release = [](const char* v) { return RemoteRelease{semver::parse(v).value(), {}, {}, DynamicRelease{}}; };
  const auto current = semver::parse("1.2.0").value();
  EXPECT_FALSE(differ(current, release("1.2.0")));
  // An older version is admitted as well, which a "strictly newer" rule would refuse.
  EXPECT_TRUE(differ(current, release("1.1.0")));
  // Build metadata does not count for precedence in semantic versioning, so 1.2.0+2 is not newer
  // than 1.2.0, yet this comparator sees a difference.
  EXPECT_TRUE(differ(current, release("1.2.0+2")));
}

}  // namespace
}  // namespace tavro::updater
