/*
 * Runs the single-instance service in real shell builds over a fake bus. Launches that share one
 * bus act as processes of the same user: the first listens, a later one hands over. Ending the
 * process is replaced by noting the exit code, so both launches can live in one test process.
 */
#include "shell/services/single_instance.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_single_instance.h"
#include "shell/test_shell.h"
#include <spdlog/sinks/ringbuffer_sink.h>

#include "shell/log.h"

namespace shell::services {
namespace {

using namespace std::chrono_literals;
using tavro::platform::Handover;
using tavro::platform::testing::FakeInstanceBus;

// What one simulated process did: its shell, the exit code if it asked to end, and the hand-overs
// it received.
struct Launch {
  std::unique_ptr<TestShell> shell;
  std::optional<int> ended_with;
  std::vector<std::pair<std::vector<std::string>, std::string>> second_launches;
};

std::unique_ptr<Launch> launch(const std::shared_ptr<FakeInstanceBus>& bus, Handover mine) {
  auto result = std::make_unique<Launch>();
  // The callbacks outlive this function, so they hold the address of the heap object, which stays
  // the same when the unique_ptr is returned.
  Launch* raw = result.get();
  Builder builder;
  builder.service(std::make_unique<SingleInstanceService>(
      [raw](AppHandle& app, std::vector<std::string> args, std::string cwd) {
        EXPECT_TRUE(app.on_main_thread());
        raw->second_launches.emplace_back(std::move(args), std::move(cwd));
      },
      [bus](const Context&) { return bus->face(); }, std::move(mine), [raw](int code) { raw->ended_with = code; }));
  auto built = TestShell::build(std::move(builder), Context{}, ShellPaths{"/nonexistent", "/nonexistent/logs"});
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
  // one. A failed build leaves shell null.
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error());
  if (built) result->shell = std::move(*built);
  return result;
}

TEST(SingleInstanceService, TheFirstLaunchRunsAndALaterOneHandsOverAndEndsWithZero) {
  auto bus = std::make_shared<FakeInstanceBus>();
  auto first = launch(bus, {{"tavro-desktop"}, "/"});
  // No exit code noted means the first launch took the listener path.
  EXPECT_FALSE(first->ended_with);
  auto second = launch(bus, {{"tavro-desktop", "tavro://google-oauth-success"}, "/home/me"});
  EXPECT_EQ(second->ended_with, 0);
  // The hand-over reaches the first instance's main thread.
  ASSERT_TRUE(first->shell->pump_until([&] { return !first->second_launches.empty(); }, 2s));
  // The whole argument list arrives, program name included, in the order it was given.
  EXPECT_EQ(first->second_launches[0].first, (std::vector<std::string>{"tavro-desktop", "tavro://google-oauth-success"}));
  EXPECT_EQ(first->second_launches[0].second, "/home/me");
}

TEST(SingleInstanceService, ARefusedHandOverIsLoggedAndReachesNobody) {
  // The log's records, caught here (the shared capture helper sits above
  // the shell).
  auto records = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  // Logger name and message only, so the expected record holds no time that changes from run to
  // run.
  records->set_pattern("%n|%v");
  log::set_sinks({records});
  auto bus = std::make_shared<FakeInstanceBus>();
  auto first = launch(bus, {{"tavro-desktop"}, "/"});
  ASSERT_TRUE(bus->refused_launch("refused a hand-over from user id 1001 (pid 7)"));
  // Gives a wrongly posted hand-over the chance to run before the list is checked for being empty.
  first->shell->pump();
  EXPECT_TRUE(first->second_launches.empty());
  EXPECT_EQ(records->last_formatted(),
            std::vector<std::string>{"karvo::single_instance|refused a second launch: refused a hand-over from user id "
                                     "1001 (pid 7)\n"});
  // Drops this test's sink so that later tests do not log into it.
  log::set_sinks({});
}

TEST(SingleInstanceService, AClaimThatFailsFailsTheBuild) {
  auto bus = std::make_shared<FakeInstanceBus>();
  // Set before the build, since the claim is made while the shell is being built.
  bus->fail_claim = "/run/user/0/x is not a private folder of this user";
  Builder builder;
  builder.service(std::make_unique<SingleInstanceService>([](AppHandle&, auto, auto) {}, [bus](const Context&) { return bus->face(); }, Handover{},
                                                          [](int) {}));
  auto built = TestShell::build(std::move(builder), Context{}, ShellPaths{"/nonexistent", "/nonexistent/logs"});
  ASSERT_FALSE(built.has_value());
  EXPECT_NE(built.error().find("/run/user/0/x is not a private folder of this user"), std::string::npos) << built.error();
}

}  // namespace
}  // namespace shell::services
