// The shell's own services through the dispatch of a test shell.
#include "shell/services/core_services.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include "shell/plugin_call.h"
#include "shell/test_shell.h"

namespace shell {
namespace {

using namespace std::chrono_literals;

// Both operations go through the same steps. One byte past the bound is refused and leaves the
// event log unchanged, while exactly the bound still goes through, so the limit itself is a
// permitted size.
TEST(EventService, AnEmitPastTheBoundFailsAndReachesNoWindow) {
  tavro::platform::testing::TempDir dir;
  Context context;
  context.windows.push_back(WindowSpec{.label = "main-page", .visible = false});
  for (const char* op : {"emit", "emit_to"})
    context.acl.allowed[std::string("plugin:event|") + op].push_back(Grant{PageOrigin::Local, {"main-page"}, {}, {}});
  auto built = TestShell::build({}, std::move(context), ShellPaths{dir / "data", dir / "logs"});
  ASSERT_TRUE(built.has_value()) << built.error();
  auto& shell = **built;
  ASSERT_TRUE(shell.start().has_value());
  auto call = [&](const std::string& op, const std::string& args) {
    auto f = shell.invoke("plugin:event|" + op, args, "main-page");
    // The reply's future is polled while the shell is pumped, because calls are answered on this
    // same thread and a plain wait would keep the answer from being made.
    shell.pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, 10s);
    Reply r = f.get();
    return (r.ok ? "ok " : "error ") + r.json;
  };
  // {"event":"big","payload":"xxx…"} of exactly `size` bytes, and its payload.
  struct Emit {
    std::string arguments;
    std::string payload;
  };
  auto emit_of = [](std::size_t size, std::string_view target) {
    const std::string head = "{" + std::string(target) + R"("event":"big","payload":)";
    // The 3 bytes taken off are the payload's two quotes and the closing brace. For emit the head
    // is 25 bytes, so a size of 4194304 leaves 4194276 letters.
    const std::string payload = "\"" + std::string(size - head.size() - 3, 'x') + "\"";
    return Emit{head + payload + "}", payload};
  };
  // Runs across both operations: a refused emit leaves it alone and an accepted one raises it by
  // one, so it ends at 2.
  std::size_t delivered = 0;
  for (const char* op : {"emit", "emit_to"}) {
    const std::string_view target = std::string_view(op) == "emit_to" ? R"("target":"main-page",)" : "";
    const Emit over = emit_of(kLongestEmitArguments + 1, target), at = emit_of(kLongestEmitArguments, target);
    // Checks the helper's arithmetic first, since a wrong size would make the refusal below prove
    // nothing about the bound.
    ASSERT_EQ(over.arguments.size(), kLongestEmitArguments + 1);
    EXPECT_EQ(call(op, over.arguments),
              "error \"event too large: its arguments hold " + std::to_string(kLongestEmitArguments + 1) +
                  " bytes, more than one emit may carry (" + std::to_string(kLongestEmitArguments) + " bytes)\"")
        << op;
    EXPECT_EQ(shell.events().size(), delivered) << op;
    EXPECT_EQ(call(op, at.arguments), "ok null") << op;
    ASSERT_EQ(shell.events().size(), ++delivered) << op;
    EXPECT_EQ(shell.events().back().payload_json, at.payload) << op;
  }
}

}  // namespace
}  // namespace shell
