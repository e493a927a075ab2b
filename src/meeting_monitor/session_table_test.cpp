/*
 * Drives the session table through short series of scans and checks which keys it reports as new
 * or gone. Each test keeps one table across its calls, so what a call reports depends on the scans
 * before it.
 */
#include "meeting_monitor/session_table.h"

#include <gtest/gtest.h>

namespace tavro::meeting_monitor {
namespace {

using Id = MeetingApplicationId;

// The path is the same for every record, so comparing whole records tests the key, pid, time and
// application.
MeetingSessionEvent session(std::string key, std::uint32_t pid, std::uint64_t at, Id id = Id::zoom) {
  return MeetingSessionEvent{id, std::string(meeting_application(id).display_name), at, pid,
                             "/opt/zoom/zoom", std::move(key)};
}

std::vector<std::string> keys(const std::vector<MeetingSessionEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.session_id);
  return out;
}

TEST(ActiveSessionTable, ASessionIsAnnouncedOnceWhileItStaysAndGoneOnceWhenMissed) {
  ActiveSessionTable table;
  auto first = table.replace({session("a", 1, 10), session("b", 2, 10)}, 11);
  EXPECT_EQ(keys(first.active), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(first.inactive.empty());

  // The table holds a and b, the scan b and c: c is new, a is gone, and b is in both, so neither
  // list has it.
  auto second = table.replace({session("b", 2, 20), session("c", 3, 20)}, 21);
  EXPECT_EQ(keys(second.active), std::vector<std::string>{"c"});
  ASSERT_EQ(keys(second.inactive), std::vector<std::string>{"a"});
  EXPECT_EQ(second.inactive[0], session("a", 1, 21)) << "the stored record with the time of the scan";

  auto same = table.replace({session("b", 2, 30), session("c", 3, 30)}, 31);
  EXPECT_TRUE(same.active.empty());
  EXPECT_TRUE(same.inactive.empty());
}

TEST(ActiveSessionTable, OnlyKeysAreComparedAndTheLatestRecordIsKept) {
  ActiveSessionTable table;
  table.replace({session("a", 1, 10)}, 10);
  // Matching key a hides the new pid and application from the changes, but the record stored is
  // now the one with pid 99.
  auto changed = table.replace({session("a", 99, 20, Id::teams)}, 20);
  EXPECT_TRUE(changed.active.empty());
  EXPECT_TRUE(changed.inactive.empty());
  auto gone = table.replace({}, 30);
  ASSERT_EQ(gone.inactive.size(), 1u);
  EXPECT_EQ(gone.inactive[0], session("a", 99, 30, Id::teams)) << "the last scan's pid, path and application";
}

TEST(ActiveSessionTable, ASessionThatComesBackIsAnnouncedAgain) {
  ActiveSessionTable table;
  table.replace({session("a", 1, 10)}, 10);
  // The empty scan removes a, so the next one finds no stored key to match.
  table.replace({}, 20);
  auto back = table.replace({session("a", 1, 30)}, 30);
  EXPECT_EQ(keys(back.active), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace tavro::meeting_monitor
