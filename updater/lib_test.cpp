/*
 * Checks the updater's registration by building a test shell around updater_service. shell_with is
 * the common path: it takes a configuration and a version and returns either the built shell or
 * the error text of the failed set-up. One test reads the registered UpdaterState back, the other
 * two compare the whole error text.
 */
#include "updater/lib.h"

#include <gtest/gtest.h>

#include "json/parse.h"
#include "shell/test_shell.h"

namespace tavro::updater {
namespace {

json::Value json_of(std::string_view text) { return json::parse_value(text).value(); }

// The default version is a valid one, so a test that passes only a configuration is not stopped by
// the version check.
std::expected<std::unique_ptr<shell::TestShell>, std::string> shell_with(json::Value config, std::string version = "1.0.58") {
  shell::Builder builder;
  builder.service(updater_service(std::move(config), ProcessRecord{{"/opt/tavro/tavro-desktop", "tavro://open"},
                                                                   std::filesystem::path("/opt/tavro/tavro-desktop")}));
  shell::Context context;
  context.identifier = "com.brantoric.tavrodesktop.test";
  context.product_name = "Tavro";
  context.version = std::move(version);
  return shell::TestShell::build(std::move(builder), std::move(context), shell::ShellPaths{"/nonexistent/t", "/nonexistent/t/l"});
}

TEST(UpdaterService, SetUpRegistersTheStateWithTheConfigurationAndTheApplication) {
  auto shell = shell_with(json_of(R"({"dangerousInsecureTransportProtocol":true,"pubkey":"K","windows":{"installMode":"quiet"}})"));
  ASSERT_TRUE(shell) << shell.error();
  auto state = (*shell)->state().try_get<UpdaterState>();
  // Has to stop the test on failure, as the lines below dereference the pointer.
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->config.pubkey, "K");
  EXPECT_EQ(state->config.windows->install_mode, WindowsUpdateInstallMode::quiet);
  EXPECT_EQ(state->environment.app_name, "Tavro");
  EXPECT_EQ(semver::to_string(state->environment.current_version), "1.0.58");
  EXPECT_EQ(state->environment.process.args, (std::vector<std::string>{"/opt/tavro/tavro-desktop", "tavro://open"}));
}

TEST(UpdaterService, AConfigurationThatDoesNotReadFailsTheShellNamingTheService) {
  const std::pair<const char*, std::string> cases[] = {
      {"{}", "missing field `pubkey`"},
      {R"({"pubkey":"K","endpoints":["http://updates.example/l"]})",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {"[]", "invalid length 4, expected struct Config with 6 elements"},
  };
  for (const auto& [config, reason] : cases) {
    auto shell = shell_with(json_of(config));
    ASSERT_FALSE(shell) << config;
    // The text from init_updater_state starts at "Error"; the leading "updater: " is added outside
    // it.
    EXPECT_EQ(shell.error(), "updater: Error deserializing 'plugins.updater' within your Karvo configuration: " + reason);
  }
}

TEST(UpdaterService, AnApplicationVersionThatIsNoSemanticVersionFailsTheSetUp) {
  // The configuration has to be valid here, since it is read first and its error would hide the
  // one about the version.
  auto shell = shell_with(json_of(R"({"pubkey":"K"})"), "1.0");
  ASSERT_FALSE(shell);
  EXPECT_EQ(shell.error(),
            "updater: the application's version `1.0` is not a semantic version: unexpected end of input while "
            "parsing minor version number");
}

}  // namespace
}  // namespace tavro::updater
