#include "shell/test_shell.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<TestShell> make_shell(Builder b = {}) {
  Context ctx;
  ctx.identifier = "test";
  ctx.windows.push_back(WindowSpec{.label = "main-page", .visible = false});
  auto shell = TestShell::build(std::move(b), std::move(ctx), ShellPaths{"/tmp/x", "/tmp/x/logs"});
  EXPECT_TRUE(shell.has_value());
  return std::move(*shell);
}

Reply wait(TestShell& shell, std::future<Reply>& f) {
  shell.pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, 5s);
  return f.get();
}

TEST(TestShell, UnknownCommandIsNotFound) {
  auto shell = make_shell();
  auto f = shell->invoke("nope", std::string("{}"));
  Reply r = wait(*shell, f);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.json, R"("Command nope not found")");
}

TEST(TestShell, HandlerAnswersLaterFromAnotherThreadAndDroppedCallsReject) {
  Builder b;
  b.invoke_handler([](AppHandle& app, Invocation& inv) {
    if (inv.command == "later") {
      app.pools().spawn_async([r = inv.responder, label = inv.window_label] {
        r->respond(Reply::value("\"" + label + "\""));
      });
      return true;
    }
    if (inv.command == "drop") return true;  // never answers; responder goes away
    return false;
  });
  auto shell = make_shell(std::move(b));
  auto later = shell->invoke("later", std::string("{}"), "setting-main-page");
  auto dropped = shell->invoke("drop", std::string("{}"));
  EXPECT_EQ(wait(*shell, later).json, R"("setting-main-page")");
  Reply d = wait(*shell, dropped);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.json, R"("command dropped without a reply")");
}

TEST(TestShell, ReadyCreatesDeclaredWindowsThenRunsSetupOnce) {
  int setups = 0;
  Builder b;
  b.setup([&](AppHandle& app) -> std::expected<void, std::string> {
    ++setups;
    if (!app.get_window("main-page")) return std::unexpected(std::string("no main window yet"));
    return {};
  });
  auto shell = make_shell(std::move(b));
  ASSERT_TRUE(shell->start().has_value());
  EXPECT_EQ(setups, 1);
  EXPECT_FALSE(shell->test_window("main-page")->is_visible());
}

TEST(TestShell, SetupFailureIsReportedWithTheShellsWords) {
  Builder b;
  b.setup([](AppHandle&) -> std::expected<void, std::string> { return std::unexpected(std::string("boom")); });
  auto shell = make_shell(std::move(b));
  auto r = shell->start();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "failed to run setup hook: boom");
}

TEST(TestShell, CloseRaisesTheCloseRequestThatTheHandlerMayCancel) {
  Builder b;
  b.on_window_event([](AppHandle&, WindowEvent& e) {
    if (e.kind == WindowEventKind::CloseRequested && e.label == "main-page") e.prevent_close = true;
  });
  auto shell = make_shell(std::move(b));
  ASSERT_TRUE(shell->start().has_value());
  auto* w = shell->test_window("main-page");
  ASSERT_TRUE(w->show().has_value());
  ASSERT_TRUE(w->close().has_value());
  EXPECT_FALSE(w->closed);
}

TEST(TestShell, ServiceFailureNamesTheService) {
  struct Failing : Service {
    std::string_view name() const override { return "sql"; }
    std::expected<void, std::string> init(AppHandle&) override { return std::unexpected(std::string("no db")); }
  };
  Builder b;
  b.service(std::make_unique<Failing>());
  Context ctx;
  auto shell = TestShell::build(std::move(b), ctx, ShellPaths{});
  ASSERT_FALSE(shell.has_value());
  EXPECT_EQ(shell.error(), "sql: no db");
}

}  // namespace
}  // namespace shell
