/*
 * Runs the deep-link service inside a test shell whose context lists the single scheme "tavro",
 * with a fake registrar in place of the desktop's. Each test calls start with a launch command
 * line, then drives the service directly or asks it as a page through get_current. Results are
 * read from three places: the fake's record of schemes, the shell's event log and the payloads a
 * listener heard.
 */
#include "shell/services/deep_link.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_scheme_registrar.h"
#include "shell/test_shell.h"

namespace shell::services {
namespace {

class DeepLinkTest : public testing::Test {
 protected:
  // The default command line holds just a program path, so a test that passes nothing starts with
  // no current links.
  void start(std::vector<std::string> launch_args = {"/opt/tavro/tavro-desktop"}) {
    Builder builder;
    builder.service(std::make_unique<DeepLinkService>(
        [this](const Context&) {
          auto registrar = std::make_unique<tavro::platform::testing::FakeSchemeRegistrar>();
          // The service owns the registrar. This pointer is borrowed, and it is filled in while
          // the shell is built, when init calls the lambda.
          registrar_ = registrar.get();
          return registrar;
        },
        std::move(launch_args)));
    Context context;
    context.identifier = "com.brantoric.tavrodesktop.test";
    context.deep_link_schemes = {"tavro"};
    context.acl.allowed["plugin:deep-link|get_current"].push_back(Grant{PageOrigin::Local, {"main-page"}, {}, {}});
    auto built = TestShell::build(std::move(builder), std::move(context), ShellPaths{"/nonexistent", "/nonexistent/logs"});
    ASSERT_TRUE(built.has_value()) << built.error();
    shell_ = std::move(*built);
    // Borrowed from the shell, so it is good only until the next start replaces shell_.
    service_ = dynamic_cast<DeepLinkService*>(shell_->service("deep-link"));
    ASSERT_NE(service_, nullptr);
  }

  // "plugin:deep-link|get_current" from main-page: "ok <json>" or "error <json>".
  std::string get_current() {
    auto f = shell_->invoke("plugin:deep-link|get_current", "{}", "main-page");
    if (!shell_->pump_until([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                            std::chrono::seconds(5)))
      return "no answer";
    const Reply reply = f.get();
    return (reply.ok ? "ok " : "error ") + reply.json;
  }

  tavro::platform::testing::FakeSchemeRegistrar* registrar_ = nullptr;
  std::unique_ptr<TestShell> shell_;
  DeepLinkService* service_ = nullptr;
};

TEST_F(DeepLinkTest, RegistersTheContextsSchemes) {
  start();
  ASSERT_TRUE(service_->register_schemes().has_value());
  EXPECT_EQ(registrar_->registered, std::vector<std::string>{"tavro"});
  // The same fake is switched to failing, which shows that the registrar's error text comes back
  // unchanged.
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

TEST_F(DeepLinkTest, APageGetsTheLaunchsOwnDeepLinksOrNull) {
  struct Case {
    std::string_view name;
    std::vector<std::string> launch_args;
    std::string reply;
  } cases[] = {
      {"one deep link", {"/opt/tavro/tavro-desktop", "--flag", "tavro://google-oauth-success"},
       R"(["tavro://google-oauth-success"])"},
      {"two, in order", {"/opt/tavro/tavro-desktop", "TAVRO://b", "https://x.example/", "tavro://a"},
       R"(["tavro://b","tavro://a"])"},
      {"none", {"/opt/tavro/tavro-desktop", "mailto:a@b.c"}, "null"},
  };
  for (const auto& c : cases) {
    // Each case builds a new shell and service, because the current links are fixed in init and
    // cannot be set again afterwards.
    start(c.launch_args);
    EXPECT_EQ(get_current(), "ok " + c.reply) << c.name;
    // A later launch's links are announced, never made the current ones.
    service_->handle_arguments({"/opt/tavro/tavro-desktop", "tavro://later"});
    EXPECT_EQ(get_current(), "ok " + c.reply) << c.name;
  }
}

TEST_F(DeepLinkTest, AnEventFromElsewhereReachesTheListeners) {
  start();
  std::vector<std::string> heard;
  service_->listen([&](const std::string& payload) { heard.push_back(payload); });
  // The payload goes in as ready JSON text and is handed on without being parsed or filtered.
  service_->deliver(R"(["tavro://x"])");
  EXPECT_EQ(heard, std::vector<std::string>{R"(["tavro://x"])"});
}

}  // namespace
}  // namespace shell::services
