/*
 * Plays the parts of pages, toolkit and other threads against a TestShell and checks replies,
 * error texts, thread aborts, teardown order and log records. A call queued by invoke() runs on
 * the test's own thread once wait() pumps the queue, so nothing is answered before that. Windows
 * declared in the context exist after start(), not after the build. Shells are not shared between
 * tests, but the log sinks outlast a test, so a test that sets them clears them again.
 */
#include "shell/test_shell.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/json_quote.h"
#include "shell/log.h"
#include "shell/log_service.h"
#include "shell/plugin_call.h"
#include "shell/window_text.h"

namespace shell {
namespace {

using namespace std::chrono_literals;

// Builds without start(), so "main-page" is declared but does not exist yet. The context holds no
// grants: a plugin call through this shell would be refused.
std::unique_ptr<TestShell> make_shell(Builder b = {}) {
  Context ctx;
  ctx.identifier = "test";
  ctx.windows.push_back(WindowSpec{.label = "main-page", .visible = false});
  auto shell = TestShell::build(std::move(b), std::move(ctx), ShellPaths{"/tmp/x", "/tmp/x/logs"});
  EXPECT_TRUE(shell.has_value());
  return std::move(*shell);
}

// Pumping runs everything queued, other calls included. get() empties the future, so each future
// can be waited for once.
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
  // Returning true claims the command, even when no answer has been given yet; false leads to the
  // not-found answer.
  b.invoke_handler([](AppHandle& app, Invocation& inv) {
    if (inv.command == "later") {
      // The task copies the responder and the label, since the invocation may be gone by the time
      // the pool thread answers.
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
  // This answer comes from PromiseResponder's destructor, which runs when the invocation drops the
  // last reference.
  Reply d = wait(*shell, dropped);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.json, R"("command dropped without a reply")");
}

// An opener that keeps what it was asked to open.
class KeptOpener : public Service {
 public:
  // The list belongs to the test, because the service itself moves into the shell; it has to
  // outlive the shell.
  explicit KeptOpener(std::vector<std::string>& opened) : opened_(opened) {}
  std::string_view name() const override { return "opener"; }
  std::expected<void, std::string> init(AppHandle&) override { return {}; }
  bool call(PluginCall& call) override {
    if (call.operation != "open_url") return false;
    opened_.push_back(call.window_label + " " + std::get<std::string>(call.payload));
    call.resolve(nullptr);
    return true;
  }

 private:
  std::vector<std::string>& opened_;
};

TEST(ShellCore, AnAddressForTheBrowserGoesThroughTheOpenersOwnCheck) {
  std::vector<std::string> opened;
  Builder b;
  b.service(std::make_unique<KeptOpener>(opened));
  Context ctx;
  // The grant lists one label, so the same operation asked for by "other-window" fails the check.
  ctx.acl.allowed["plugin:opener|open_url"].push_back(Grant{PageOrigin::Local, {"main-page"}, {}, {}});
  auto built = TestShell::build(std::move(b), std::move(ctx), ShellPaths{"/tmp/x", "/tmp/x/logs"});
  ASSERT_TRUE(built.has_value());
  auto& shell = **built;
  // No pump is needed here. The quotes in the address try the escaping: they have to arrive with a
  // backslash before each, inside the JSON argument.
  shell.open_outside("main-page", "https://example.invalid/a?b=\"c\"");
  // A window without the opener's grant opens nothing.
  shell.open_outside("other-window", "https://example.invalid/other");
  EXPECT_EQ(opened, std::vector<std::string>{R"(main-page {"url":"https://example.invalid/a?b=\"c\""})"});
}

TEST(TestShell, ReadyCreatesDeclaredWindowsThenRunsSetupOnce) {
  int setups = 0;
  Builder b;
  b.setup([&](AppHandle& app) -> std::expected<void, std::string> {
    ++setups;
    // Were the hook run before the windows are created, this error would make start() fail.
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
    // close() reads prevent_close from this same event after the handler returns, so setting it is
    // the veto.
    if (e.kind == WindowEventKind::CloseRequested && e.label == "main-page") e.prevent_close = true;
  });
  auto shell = make_shell(std::move(b));
  ASSERT_TRUE(shell->start().has_value());
  auto* w = shell->test_window("main-page");
  ASSERT_TRUE(w->show().has_value());
  ASSERT_TRUE(w->close().has_value());
  EXPECT_FALSE(w->closed);
}

// A failing init() ends the build: the caller gets no shell, just a text made of the service's
// name and its own words, "sql" and "no db".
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

// Sizes go from 0 to 32767, the top of a signed 16-bit number, and positions start at -32768.
// Values at a limit are paired with ones just past it: a width of 32767 passes and 32768 fails, a
// title of 64 * 1024 = 65536 bytes passes and 65537 fails.
TEST(ShellCore, WindowSpecsThatXCannotTakeAreRefusedWithTheirValue) {
  const double inf = std::numeric_limits<double>::infinity();
  // NaN compares false with both bounds, so a plain test for "below 0 or above 32767" would let it
  // pass; it has to be refused like the rest.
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
    // Acceptance is turned into the empty text, so one comparison covers both outcomes.
    auto checked = ShellCore::check_window_spec(spec);
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.name;
  }
}

TEST(ShellCore, TrayTextsPastTheWindowTextBoundAreRefusedWithTheirLength) {
  // Built from the shared constant, while the expected texts spell out 65537 and 65536, so a
  // changed bound shows up here.
  const std::string longest(kLongestWindowText, 't');
  const std::string longer(kLongestWindowText + 1, 't');
  struct Case {
    std::string_view name;
    std::function<void(tavro::platform::TraySpec&)> change;
    std::string error;  // empty: accepted
  } cases[] = {
      {"the program's own tray", [](auto&) {}, ""},
      {"a tooltip at the bound", [&](auto& s) { s.tooltip = longest; }, ""},
      {"a tooltip past it", [&](auto& s) { s.tooltip = longer; },
       "tray icon `main`: tooltip of 65537 bytes is longer than 65536"},
      {"a menu item past it", [&](auto& s) { s.menu.push_back({"second", longer, true}); },
       "tray icon `main`: menu item text of 65537 bytes is longer than 65536"},
  };
  for (const auto& c : cases) {
    // The valid first item makes the "second" case prove that later menu items are checked too.
    tavro::platform::TraySpec spec{.id = "main", .tooltip = "Tavro", .menu = {{"windows-tray-quit", "关闭", true}}};
    c.change(spec);
    auto checked = ShellCore::check_tray_spec(spec);
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.name;
  }
  // The cases above call the check directly; this part shows that add_tray() applies it before a
  // tray is stored.
  auto shell = make_shell();
  auto added = shell->add_tray(tavro::platform::TraySpec{.id = "main", .tooltip = longer});
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(shell->tray("main"), nullptr) << "nothing reached the toolkit";
}

TEST(TestShell, CreateWindowRefusesASpecThatXCannotTakeAndMakesNoWindow) {
  auto shell = make_shell();
  auto created = shell->create_window(WindowSpec{.label = "wide", .title = "wide", .width = 1e308});
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), "window `wide`: width 1e+308 is not a size from 0 to 32767");
  EXPECT_EQ(shell->test_window("wide"), nullptr);
}

TEST(ShellCore, DeveloperToolsAreOnOnlyForAutomationOrADebugBuild) {
  // The build kind is an argument, so the release answer can be checked from a debug build too.
  EXPECT_FALSE(ShellCore::developer_tools_enabled(false, false)) << "a user's run of a release build";
  EXPECT_TRUE(ShellCore::developer_tools_enabled(true, false));
  EXPECT_TRUE(ShellCore::developer_tools_enabled(false, true));
  EXPECT_TRUE(ShellCore::developer_tools_enabled(true, true));
}

TEST(TestShellDeathTest, MainThreadMethodsAbortOnAnotherThreadNamingTheMethod) {
  // In this style the child process starts the test program afresh instead of just forking, which
  // suits statements that start threads.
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
    // The shell is built inside the death statement, so it lives in the child that aborts. The
    // pattern wants the method's name right before the bracket, so get_window() aborting under the
    // name of test_window(), which it calls, would fail its case.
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
  // Building, start() and the look-up happen on the shell's main thread; show() alone is called
  // from another. The abort names show() because check() passes on its caller's location.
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
  // post() is called off the main thread and returns without waiting for the callback. join() ends
  // that thread before the flag is read, so a plain bool is enough.
  std::thread([&] {
    EXPECT_TRUE(handle->post([&](AppHandle& app) { ran = app.get_window("main-page") != nullptr; }).has_value());
  }).join();
  EXPECT_FALSE(ran) << "runs on the main thread, not inside post";
  shell->pump();
  EXPECT_TRUE(ran);

  // The handle is shared and outlives the shell, but post() now fails and its callback never runs.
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
    // Tells the test that the task is running: one still queued at the teardown would be dropped,
    // and its step never recorded.
    started.set_value();
    while (handle->post([](AppHandle&) {}).has_value()) std::this_thread::yield();
    // The loop above ends when the teardown closes the handle, so this step falls after the
    // teardown began. If the pools were not waited for, the windows could go first.
    step("pool task ended");
  });
  started.get_future().wait();
  // Reset by hand: the mutex and the steps are declared after the shell and would otherwise be
  // destroyed before it, while the task still uses them.
  shell.reset();
  EXPECT_EQ(steps, (std::vector<std::string>{"pool task ended", "windows released"}));
}

// A page's texts (a command or plugin name, a window label, an event name)
// reach error texts and log lines as one short line: a line break cannot
// write a record that looks like the program's own, and a huge text is cut
// short with its length.
TEST(TestShell, PageTextsInRefusalsAndTheirLogLinesStayOneShortLine) {
  // The ring keeps 64 records. The checks below count on its size growing by one with a new
  // record, which stops once it is full.
  auto records = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
  records->set_pattern("%v");
  log::set_sinks({records});
  Context ctx;
  // With these grants the event cases pass the permission check and fail later on their name or
  // target, which writes no record. The other plugin cases have no grant, and their refusal writes
  // one.
  for (const char* op : {"emit", "emit_to"})
    ctx.acl.allowed[std::string("plugin:event|") + op].push_back(Grant{PageOrigin::Local, {"main-page"}, {}, {}});
  auto built = TestShell::build(Builder{}, std::move(ctx), ShellPaths{"/tmp/x", "/tmp/x/logs"});
  ASSERT_TRUE(built.has_value());
  auto& shell = **built;
  const std::string forged = "\n[2026-01-01][00:00:00][tavrodesktop_lib][INFO] forged";
  const std::string escaped = "\\n[2026-01-01][00:00:00][tavrodesktop_lib][INFO] forged";
  const std::string huge(1u << 20, 'h');
  // 256 bytes are kept and the full length is given. "plugin:" takes 7 of them, which leaves 249
  // times h, and the length is 7 + 1048576 = 1048583. The event name starts with e and a line
  // break, which leaves 254; its escape prints as two characters but counts as one byte.
  const std::string cut = std::string(256 - 7, 'h') + "\xE2\x80\xA6 (1048583 bytes)";
  struct Case {
    const char* name;
    std::string command;
    std::string args;
    std::string label;
    std::string error;  // the reply's text
    std::string logged;  // the record it writes, or ""
  };
  const Case cases[] = {
      {"command_name", "start" + forged, "{}", "main-page", "Command start" + escaped + " not found", ""},
      {"plugin_name", "plugin:sql" + forged + "|load", "{}", "main-page",
       "Command plugin:sql" + escaped + "|load not allowed by ACL",
       "refused plugin:sql" + escaped + "|load label=main-page"},
      {"window_label", "plugin:fs|read_file", "{}", "w" + forged, "Command plugin:fs|read_file not allowed by ACL",
       "refused plugin:fs|read_file label=w" + escaped},
      {"huge_command_name", "plugin:" + huge, "{}", "main-page", "Command plugin:" + cut + " not allowed by ACL",
       "refused plugin:" + cut + " label=main-page"},
      {"huge_label", "plugin:fs|read_file", "{}", "w" + huge, "Command plugin:fs|read_file not allowed by ACL",
       "refused plugin:fs|read_file label=w" + std::string(255, 'h') + "\xE2\x80\xA6 (1048577 bytes)"},
      {"event_name", "plugin:event|emit", R"({"event":"e\n)" + huge + R"("})", "main-page",
       "invalid event name: e\\n" + std::string(254, 'h') + "\xE2\x80\xA6 (1048578 bytes)", ""},
      {"target_label", "plugin:event|emit_to", R"({"event":"e","target":"w\n)" + huge + R"("})", "main-page",
       "window not found: w\\n" + std::string(254, 'h') + "\xE2\x80\xA6 (1048578 bytes)", ""},
  };
  for (const auto& c : cases) {
    const std::size_t before = records->last_formatted().size();
    auto f = shell.invoke(c.command, c.args, c.label);
    Reply r = wait(shell, f);
    EXPECT_FALSE(r.ok) << c.name;
    // Quoting as JSON escapes the backslash again, so the reply holds two backslashes before the
    // n.
    EXPECT_EQ(r.json, tavro::base::json_quoted(c.error)) << c.name;
    const auto lines = records->last_formatted();
    if (c.logged.empty()) {
      EXPECT_EQ(lines.size(), before) << c.name;
    } else {
      ASSERT_EQ(lines.size(), before + 1) << c.name;
      EXPECT_EQ(lines.back(), c.logged + "\n") << c.name;
    }
  }
  log::set_sinks({});
}

// A page writes records of its own; a line break in its text stays inside
// the one record instead of starting a line that reads as the program's.
TEST(TestShell, APagesLogRecordStaysOneLine) {
  // mkdtemp() replaces the X's in place, so it needs a writable string. The folder it makes is
  // new, so runs do not share one.
  std::string pattern = (std::filesystem::temp_directory_path() / "log-test-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(pattern.data());
  Builder builder;
  builder.service(make_log_service());
  Context ctx;
  ctx.acl.allowed["plugin:log|log"].push_back(Grant{PageOrigin::Local, {"main-page"}, {}, {}});
  auto built = TestShell::build(std::move(builder), std::move(ctx), ShellPaths{dir, dir / "logs"});
  ASSERT_TRUE(built.has_value());
  // Formatted as the record is written: the record keeps no copy of its
  // source file's name.
  std::ostringstream written;
  auto records = std::make_shared<spdlog::sinks::ostream_sink_mt>(written);
  // Logger name, source file and message: the file and the message are the texts that the page
  // supplies.
  records->set_pattern("%n|%s|%v");
  log::set_sinks({records});
  const std::string forged = "[2026-01-01][00:00:00][tavrodesktop_lib][INFO] forged";
  // Inside the raw string the backslash and n are a JSON escape, so the parsed message and file
  // name hold real line breaks.
  auto f = (*built)->invoke("plugin:log|log", R"({"level":3,"message":"saved\n)" + forged +
                                                  R"(","file":"a\nb.ts","line":7})");
  EXPECT_TRUE(wait(**built, f).ok);
  log::set_sinks({});
  EXPECT_EQ(written.str(), "webview|a\\nb.ts|saved\\n" + forged + "\n");
  // The shell goes before its folder is removed, so the removal does not pull files from under a
  // running service.
  built->reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace shell
