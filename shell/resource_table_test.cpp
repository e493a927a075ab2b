/*
 * Checks the resource table in two layers: directly on a ResourceTable, and through a test shell
 * whose pages close entries by command. The direct tests feed the table ids of their own or throw
 * from the id source to reach the redraw and the poisoned state. The fixture's "keep" command
 * stores a Note in the calling web view's table and answers its id, which the tests paste into the
 * arguments of "plugin:resources|close". A weak pointer to the last kept Note shows whether the
 * table still owns it.
 */
#include "shell/resource_table.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "base/json_quote.h"
#include "shell/resource_commands.h"
#include "shell/test_shell.h"

namespace shell {
namespace {

using namespace std::chrono_literals;

// Two unrelated kinds, so a lookup can name the wrong one; the number tells one stored Note from
// another.
struct Note : Resource {
  explicit Note(int n) : number(n) {}
  std::string_view resource_name() const override { return "test::Note"; }
  int number;
};
struct Other : Resource {
  std::string_view resource_name() const override { return "test::Other"; }
};

TEST(ResourceTable, AnEntryIsFoundByItsIdAndKindUntilClosed) {
  ResourceTable table;
  auto id = table.add(std::make_shared<Note>(7));
  ASSERT_TRUE(id);
  auto note = table.get<Note>(*id);
  ASSERT_TRUE(note);
  EXPECT_EQ((*note)->number, 7);
  // A wrong kind answers exactly as a missing id does, so the caller can't learn from the error
  // that the entry exists.
  EXPECT_EQ(table.get<Other>(*id), std::unexpected(invalid_resource_id(*id)));
  EXPECT_TRUE(table.close(*id));
  EXPECT_EQ(table.get<Note>(*id), std::unexpected(invalid_resource_id(*id)));
  // The text is spelled out here instead of calling invalid_resource_id, so a change of the
  // wording that pages receive fails the test.
  EXPECT_EQ(table.close(*id), std::unexpected("The resource id " + std::to_string(*id) + " is invalid."));
}

TEST(ResourceTable, AnIdInUseIsDrawnAgain) {
  // The first add takes 7. The second draws 7 twice, finds it taken each time, and settles on 9,
  // which uses up the four draws. A further add would call front() on an empty deque.
  std::deque<ResourceId> draws{7, 7, 7, 9};
  ResourceTable table([&] {
    const ResourceId next = draws.front();
    draws.pop_front();
    return next;
  });
  EXPECT_EQ(table.add(std::make_shared<Note>(1)), 7u);
  EXPECT_EQ(table.add(std::make_shared<Note>(2)), 9u);
  // The redraw must not have replaced the first entry: 7 still leads to Note 1.
  EXPECT_EQ((*table.get<Note>(7))->number, 1);
  EXPECT_EQ((*table.get<Note>(9))->number, 2);
}

// This holds even if the generator repeats itself, since add draws again while an id is taken.
TEST(ResourceTable, RandomIdsDiffer) {
  ResourceTable table;
  auto a = table.add(std::make_shared<Note>(1));
  auto b = table.add(std::make_shared<Note>(2));
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(table.size(), 2u);
}

TEST(ResourceTable, ClosingReleasesTheTablesReferenceButNotAHoldersOne) {
  ResourceTable table;
  auto note = std::make_shared<Note>(3);
  std::weak_ptr<Note> watch = note;
  // The local pointer is moved in, so from here the table has the only strong reference until
  // get() hands out another.
  const ResourceId id = *table.add(std::move(note));
  auto held = table.get<Note>(id).value();
  ASSERT_TRUE(table.close(id));
  // close() dropped the table's reference, and `held` alone keeps the Note alive.
  EXPECT_FALSE(watch.expired());
  held.reset();
  // Expiry at this point shows that the table kept no second copy behind.
  EXPECT_TRUE(watch.expired());
}

TEST(ResourceTable, AHolderThatFailedPoisonsTheTable) {
  bool fail = true;
  ResourceTable table([&]() -> ResourceId {
    // The source runs inside add while the table's lock is held, so this exception leaves through
    // the lock's holder and poisons it.
    if (fail) throw std::runtime_error("no id");
    return 1;
  });
  EXPECT_THROW((void)table.add(std::make_shared<Note>(1)), std::runtime_error);
  // With the source working again, the failures below can come only from the poisoned lock.
  fail = false;
  const auto poisoned = std::unexpected(std::string("poisoned window resources table"));
  EXPECT_EQ(table.add(std::make_shared<Note>(1)), poisoned);
  // Id 1 was never stored, yet the answer is the poison error and not an invalid id: the lock is
  // tried before the lookup.
  EXPECT_EQ(table.get<Note>(1), poisoned);
  EXPECT_EQ(table.close(1), poisoned);
}

// A shell whose "keep" command stores a Note in the calling web view's
// table and answers its id.
class ResourceCommands : public testing::Test {
 protected:
  // Builds a shell with two windows, so a test can make an id in one and try it from the other.
  ResourceCommands() {
    Builder builder;
    builder.invoke_handler([this](AppHandle&, Invocation& inv) {
      // False leaves every other command, the close command included, unclaimed by this handler.
      if (inv.command != "keep") return false;
      auto note = std::make_shared<Note>(1);
      // Taken before the move below empties `note`; being weak, it doesn't keep the entry alive
      // itself.
      kept_ = note;
      inv.responder->respond(Reply::value(std::to_string(*inv.resources->add(std::move(note)))));
      return true;
    });
    Context ctx;
    ctx.identifier = "test";
    ctx.acl.allowed["plugin:resources|close"].push_back(Grant{PageOrigin::Local, {"*"}, {}, {}});
    shell_ = std::move(*TestShell::build(std::move(builder), std::move(ctx), ShellPaths{"/tmp/x", "/tmp/x/logs"}));
    (void)shell_->create_window(WindowSpec{.label = "main-page"});
    (void)shell_->create_window(WindowSpec{.label = "setting-main-page"});
  }

  Reply call(std::string command, Payload payload, std::string label = "main-page") {
    auto f = shell_->invoke(std::move(command), std::move(payload), std::move(label));
    // The shell is pumped while the reply is pending. wait_for(0s) only polls, since blocking on
    // the future here would stop the pumping.
    shell_->pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, 5s);
    return f.get();
  }

  std::unique_ptr<TestShell> shell_;
  // The Note stored by the latest "keep" call.
  std::weak_ptr<Note> kept_;
};

TEST_F(ResourceCommands, CloseSucceedsOnceThenTheIdIsInvalid) {
  // The reply's JSON is the bare number, so it can go into the arguments unchanged.
  const std::string rid = call("keep", std::string("{}")).json;
  const std::string args = "{\"rid\":" + rid + "}";
  EXPECT_EQ(call("plugin:resources|close", args).json, "null");
  EXPECT_TRUE(kept_.expired());
  const Reply again = call("plugin:resources|close", args);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.json, "\"The resource id " + rid + " is invalid.\"");
}

TEST_F(ResourceCommands, IdsBelongToTheWebViewThatMadeThem) {
  const std::string rid = call("keep", std::string("{}")).json;
  const Reply elsewhere = call("plugin:resources|close", "{\"rid\":" + rid + "}", "setting-main-page");
  EXPECT_EQ(elsewhere.json, "\"The resource id " + rid + " is invalid.\"");
  // The refused call from the other window must leave the owner's entry in place.
  EXPECT_FALSE(kept_.expired());
}

TEST_F(ResourceCommands, EveryEntryGoesWithItsWebView) {
  const std::string rid = call("keep", std::string("{}")).json;
  // Without this check the test would also pass if "keep" had stored nothing.
  ASSERT_FALSE(kept_.expired());
  shell_->destroy_window("main-page");
  EXPECT_TRUE(kept_.expired());
  (void)shell_->create_window(WindowSpec{.label = "main-page"});
  // The new window has the old label but starts with a fresh table, so the old id means nothing to
  // it.
  EXPECT_EQ(call("plugin:resources|close", "{\"rid\":" + rid + "}").json, "\"The resource id " + rid + " is invalid.\"");
}

TEST_F(ResourceCommands, ArgumentFaultsNameTheKeyAndTheCommand) {
  // The numbers sit just outside the range of an id: -1 is below zero, and 4294967296 is one more
  // than the largest 32-bit value, 4294967295.
  const std::pair<Payload, std::string> cases[] = {
      {std::string("{}"), "invalid args `rid` for command `close`: command close missing required key rid"},
      {std::string(R"({"rid":-1})"), "invalid args `rid` for command `close`: invalid value: integer `-1`, expected u32"},
      {std::string(R"({"rid":4294967296})"),
       "invalid args `rid` for command `close`: invalid value: integer `4294967296`, expected u32"},
      {std::string(R"({"rid":"7"})"), "invalid args `rid` for command `close`: invalid type: string \"7\", expected u32"},
      {std::vector<std::uint8_t>{1, 2},
       "invalid args `rid` for command `close`: command close expected a value for key rid but the IPC call used a "
       "bytes payload"},
  };
  for (const auto& [payload, text] : cases) {
    const Reply reply = call("plugin:resources|close", payload);
    EXPECT_FALSE(reply.ok);
    // The error travels as a JSON string, so the quotes around "7" in the expected text must be
    // escaped before comparing.
    EXPECT_EQ(reply.json, tavro::base::json_quoted(text));
  }
}

}  // namespace
}  // namespace shell
