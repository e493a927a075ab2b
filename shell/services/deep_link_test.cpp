#include "shell/services/deep_link.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_scheme_registrar.h"
#include "shell/test_shell.h"

namespace shell::services {
namespace {

class DeepLinkTest : public testing::Test {
 protected:
  void start(std::vector<std::string> launch_args = {"/opt/tavro/tavro-desktop"}) {
    Builder builder;
    builder.service(std::make_unique<DeepLinkService>(
        [this](const Context&) {
          auto registrar = std::make_unique<tavro::platform::testing::FakeSchemeRegistrar>();
          registrar_ = registrar.get();
          return registrar;
        },
        std::move(launch_args)));
    Context context;
    context.identifier = "com.brantoric.tavrodesktop.test";
    context.deep_link_schemes = {"tavro"};
    auto built = TestShell::build(std::move(builder), std::move(context), ShellPaths{"/nonexistent", "/nonexistent/logs"});
    ASSERT_TRUE(built.has_value()) << built.error();
    shell_ = std::move(*built);
    service_ = dynamic_cast<DeepLinkService*>(shell_->service("deep-link"));
    ASSERT_NE(service_, nullptr);
  }

  tavro::platform::testing::FakeSchemeRegistrar* registrar_ = nullptr;
  std::unique_ptr<TestShell> shell_;
  DeepLinkService* service_ = nullptr;
};

TEST_F(DeepLinkTest, RegistersTheContextsSchemes) {
  start();
  ASSERT_TRUE(service_->register_schemes().has_value());
  EXPECT_EQ(registrar_->registered, std::vector<std::string>{"tavro"});
  registrar_->fail_with = "cannot write mimeapps.list";
  auto failed = service_->register_schemes();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "cannot write mimeapps.list");
}

TEST_F(DeepLinkTest, AHandOverAnnouncesItsDeepLinksInOneEventToPagesAndListeners) {
  start();
  std::vector<std::string> heard;
  service_->listen([&](const std::string& payload) { heard.push_back(payload); });
  service_->handle_arguments({"/opt/tavro/tavro-desktop", "--flag", "tavro://google-oauth-success", "https://x.example/",
                              "TAVRO://Open?x=1", "tavro://bad host"});
  const std::string expected = R"(["tavro://google-oauth-success","tavro://Open?x=1"])";
  EXPECT_EQ(heard, std::vector<std::string>{expected});
  const auto events = shell_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "deep-link://new-url");
  EXPECT_EQ(events[0].payload_json, expected);
}

TEST_F(DeepLinkTest, AHandOverWithoutADeepLinkSendsNothing) {
  start();
  int heard = 0;
  service_->listen([&](const std::string&) { ++heard; });
  service_->handle_arguments({"/opt/tavro/tavro-desktop", "mailto:a@b.c"});
  EXPECT_EQ(heard, 0);
  EXPECT_TRUE(shell_->events().empty());
}

TEST_F(DeepLinkTest, TheLaunchsOwnDeepLinksAreCurrent) {
  start({"/opt/tavro/tavro-desktop", "tavro://open", "other"});
  EXPECT_EQ(service_->current(), std::vector<std::string>{"tavro://open"});
}

TEST_F(DeepLinkTest, AnEventFromElsewhereReachesTheListeners) {
  start();
  std::vector<std::string> heard;
  service_->listen([&](const std::string& payload) { heard.push_back(payload); });
  service_->deliver(R"(["tavro://x"])");
  EXPECT_EQ(heard, std::vector<std::string>{R"(["tavro://x"])"});
}

}  // namespace
}  // namespace shell::services
