/*
 * Checks that a reader made before the script changes follows each change, and that it still works
 * after the FakeSessions that made it is destroyed.
 */
#include "platform/audio_sessions/fake_sessions.h"

#include <gtest/gtest.h>

namespace tavro::platform::audio_sessions {
namespace {

TEST(FakeSessions, ReadersSeeTheLastScriptAndCountTheirReadings) {
  FakeSessions fake;
  auto reader = fake.reader();
  auto empty = reader->list();
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->sessions.empty());

  AudioSession session{.key = "sink-input-3", .active = true, .pid = 42};
  fake.set_list(SessionList{1, {session}});
  fake.set_process_path(42, "/opt/zoom/zoom");
  auto listed = reader->list();
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->sessions, std::vector<AudioSession>{session});
  EXPECT_EQ(reader->process_path(42), "/opt/zoom/zoom");
  // No path was ever set for 43, which reads the same as a process that cannot be looked at.
  EXPECT_EQ(reader->process_path(43), std::nullopt);

  fake.fail_with(SessionError{SessionError::Stage::devices, "Timeout"});
  auto failed = reader->list();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().stage, SessionError::Stage::devices);
  EXPECT_EQ(failed.error().detail, "Timeout");
  // The three list() calls count, the failed one included; the process_path() calls do not.
  EXPECT_EQ(fake.readings(), 3u);
}

TEST(FakeSessions, AReaderOutlivesItsScript) {
  std::unique_ptr<AudioSessions> reader;
  {
    FakeSessions fake;
    fake.set_list(SessionList{2, {}});
    // The reader moves out of the scope that destroys `fake`, so the script now lives through the
    // reader alone.
    reader = fake.reader();
  }
  auto listed = reader->list();
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->devices, 2u);
}

}  // namespace
}  // namespace tavro::platform::audio_sessions
