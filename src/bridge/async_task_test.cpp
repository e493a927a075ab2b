/*
 * Runs async command handlers on a real pool thread and checks what the caller and the log see.
 * run_on_pool wraps a handler in an invocation whose responder feeds a promise, spawns
 * run_async_command on the async pool and gives the test the matching future. The future becomes
 * ready either through a reply or through the responder's destruction, so a handler that throws
 * still ends the wait.
 */
#include "bridge/async_task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "bridge/testing/bridge_shell.h"
#include "tests/support/log_capture.h"

namespace tavro::bridge {
namespace {

using namespace std::chrono_literals;

void throws_midway(Call& call) {
  (void)call.value<std::string>("label");
  // Thrown after an argument was read but before any reply, so the responder is still unanswered
  // when the call is unwound.
  throw std::runtime_error("out of memory while decoding");
}

void answers(Call& call) { call.resolve("\"done\""); }

class AsyncTaskTest : public testing::Test {
 protected:
  std::future<shell::Reply> run_on_pool(CommandHandler handler) {
    auto promise = std::make_shared<std::promise<shell::Reply>>();
    struct Kept : shell::Responder {
      explicit Kept(std::shared_ptr<std::promise<shell::Reply>> p) : promise(std::move(p)) {}
      ~Kept() override {
        if (!answered) promise->set_value(shell::Reply::error("command dropped without a reply"));
      }
      void respond(shell::Reply reply) override {
        // Only the first reply may reach the promise: a second set_value would throw
        // std::future_error.
        if (answered) return;
        answered = true;
        promise->set_value(std::move(reply));
      }
      std::shared_ptr<std::promise<shell::Reply>> promise;
      bool answered = false;
    };
    auto future = promise->get_future();
    shell::Invocation invocation{"vantor_stop", std::string(R"({"label":"x"})"), "main-page",
                                 std::make_shared<Kept>(promise)};
    bridge_.shell().pools().spawn_async([this, handler, invocation = std::move(invocation)]() mutable {
      run_async_command(bridge_.shell(), handler, std::move(invocation));
    });
    return future;
  }

  testing_support::BridgeShell bridge_;
  testing_support::LogCapture capture_;
};

TEST_F(AsyncTaskTest, AHandlersReplyReachesItsCall) {
  auto reply = run_on_pool(&answers);
  ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(reply.get().json, "\"done\"");
}

TEST_F(AsyncTaskTest, AThrowingHandlerIsLoggedAndItsCallRejectedWhileThePoolGoesOn) {
  auto failed = run_on_pool(&throws_midway);
  // run_async_command keeps its own reference to the responder until the failure has been logged,
  // so ~Kept, and with it this error reply, waits for that reference to go.
  ASSERT_EQ(failed.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(testing_support::error_text(failed.get()), "command dropped without a reply");
  // The reply goes while the exception unwinds the call, a moment before the
  // pool thread logs it.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (capture_.messages("tavrodesktop_lib::bridge").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(capture_.messages("tavrodesktop_lib::bridge"),
            std::vector<std::string>{"command vantor_stop ended abnormally: out of memory while decoding"});
  // The same pool must still serve a command after the exception.
  auto next = run_on_pool(&answers);
  ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(next.get().json, "\"done\"");
}

}  // namespace
}  // namespace tavro::bridge
