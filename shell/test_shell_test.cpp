#include "shell/test_shell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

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

TEST(ShellCore, WindowSpecsThatXCannotTakeAreRefusedWithTheirValue) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string_view name;
    std::function<void(WindowSpec&)> change;
    std::string error;  // empty: accepted
  } cases[] = {
      {"the defaults", [](WindowSpec&) {}, ""},
      {"a title of 64 KiB", [](WindowSpec& s) { s.title.assign(64 * 1024, 't'); }, ""},
      {"a title one byte longer", [](WindowSpec& s) { s.title.assign(64 * 1024 + 1, 't'); },
       "window `w`: title of 65537 bytes is longer than 65536"},
      {"a 16 MiB title", [](WindowSpec& s) { s.title.assign(16 << 20, 't'); },
       "window `w`: title of 16777216 bytes is longer than 65536"},
      {"fractional sizes", [](WindowSpec& s) { s.width = 800.5, s.height = 0; }, ""},
      {"the largest size", [](WindowSpec& s) { s.width = 32767; s.height = 32767; }, ""},
      {"a width past it", [](WindowSpec& s) { s.width = 32768; }, "window `w`: width 32768 is not a size from 0 to 32767"},
      {"a width of 1e308", [](WindowSpec& s) { s.width = 1e308; },
       "window `w`: width 1e+308 is not a size from 0 to 32767"},
      {"a negative height", [](WindowSpec& s) { s.height = -1; },
       "window `w`: height -1 is not a size from 0 to 32767"},
      {"an endless height", [=](WindowSpec& s) { s.height = inf; },
       "window `w`: height inf is not a size from 0 to 32767"},
      {"a width that is no number", [=](WindowSpec& s) { s.width = nan; },
       "window `w`: width nan is not a size from 0 to 32767"},
      {"a minimum width of 1e308", [](WindowSpec& s) { s.min_width = 1e308; },
       "window `w`: min_width 1e+308 is not a size from 0 to 32767"},
      {"a minimum height past the largest", [](WindowSpec& s) { s.min_height = 40000; },
       "window `w`: min_height 40000 is not a size from 0 to 32767"},
      {"positions at both ends", [](WindowSpec& s) { s.x = -32768; s.y = 32767; }, ""},
      {"a position past the start", [](WindowSpec& s) { s.x = -32769; },
       "window `w`: x -32769 is not a position from -32768 to 32767"},
      {"a position of -1e308", [](WindowSpec& s) { s.y = -1e308; },
       "window `w`: y -1e+308 is not a position from -32768 to 32767"},
  };
  for (const auto& c : cases) {
    WindowSpec spec{.label = "w", .title = "title"};
    c.change(spec);
    auto checked = ShellCore::check_window_spec(spec);
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.name;
  }
}

TEST(TestShell, CreateWindowRefusesASpecThatXCannotTakeAndMakesNoWindow) {
  auto shell = make_shell();
  auto created = shell->create_window(WindowSpec{.label = "wide", .title = "wide", .width = 1e308});
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), "window `wide`: width 1e+308 is not a size from 0 to 32767");
  EXPECT_EQ(shell->test_window("wide"), nullptr);
}

TEST(ShellCore, DeveloperToolsAreOnOnlyForAutomationOrADebugBuild) {
  EXPECT_FALSE(ShellCore::developer_tools_enabled(false, false)) << "a user's run of a release build";
  EXPECT_TRUE(ShellCore::developer_tools_enabled(true, false));
  EXPECT_TRUE(ShellCore::developer_tools_enabled(false, true));
  EXPECT_TRUE(ShellCore::developer_tools_enabled(true, true));
}

TEST(TestShellDeathTest, MainThreadMethodsAbortOnAnotherThreadNamingTheMethod) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::string_view method;
    std::function<void(TestShell&)> call;
  } cases[] = {
      {"get_window", [](TestShell& s) { s.get_window("main-page"); }},
      {"window_labels", [](TestShell& s) { s.window_labels(); }},
      {"create_window", [](TestShell& s) { (void)s.create_window(WindowSpec{.label = "other"}); }},
      {"test_window", [](TestShell& s) { s.test_window("main-page"); }},
      {"pump", [](TestShell& s) { s.pump(); }},
      {"dispatch", [](TestShell& s) { s.dispatch(Invocation{.command = "nope"}); }},
  };
  for (const auto& c : cases) {
    EXPECT_DEATH(
        {
          auto shell = make_shell();
          std::thread([&] { c.call(*shell); }).join();
        },
        std::string(c.method) + "\\(.* must run on the main thread, but was called on another thread")
        << c.method;
  }
}

TEST(TestShellDeathTest, WindowOperationsAbortOnAnotherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto shell = make_shell();
        ASSERT_TRUE(shell->start().has_value());
        Window* window = shell->get_window("main-page");
        std::thread([&] { (void)window->show(); }).join();
      },
      "TestWindow::show\\(.* must run on the main thread");
}

TEST(TestShell, TheMainThreadHandlePostsWhileTheShellLivesAndFailsAfterIt) {
  auto shell = make_shell();
  ASSERT_TRUE(shell->start().has_value());
  std::shared_ptr<MainThreadHandle> handle = shell->main_thread_handle();
  bool ran = false;
  std::thread([&] {
    EXPECT_TRUE(handle->post([&](AppHandle& app) { ran = app.get_window("main-page") != nullptr; }).has_value());
  }).join();
  EXPECT_FALSE(ran) << "runs on the main thread, not inside post";
  shell->pump();
  EXPECT_TRUE(ran);

  shell.reset();
  auto after = handle->post([](AppHandle&) { ADD_FAILURE() << "ran after the shell was gone"; });
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error(), "the event loop has ended");
}

TEST(TestShell, TeardownStopsThePoolsBeforeTheWindowsGo) {
  auto shell = make_shell();
  ASSERT_TRUE(shell->start().has_value());
  std::mutex mutex;
  std::vector<std::string> steps;
  auto step = [&](std::string s) {
    std::lock_guard lock(mutex);
    steps.push_back(std::move(s));
  };
  shell->on_toolkit_release([&] { step("windows released"); });
  std::promise<void> started;
  // A task still running when the teardown begins: it sees the handle close,
  // then takes a little longer, and must end before the windows go.
  shell->pools().spawn_blocking([&, handle = shell->main_thread_handle()] {
    started.set_value();
    while (handle->post([](AppHandle&) {}).has_value()) std::this_thread::yield();
    step("pool task ended");
  });
  started.get_future().wait();
  shell.reset();
  EXPECT_EQ(steps, (std::vector<std::string>{"pool task ended", "windows released"}));
}

}  // namespace
}  // namespace shell
