// One scan over scripted sessions: what counts, the counters, the names, the
// table and the error texts.
#include "meeting_monitor/scan.h"

#include <gtest/gtest.h>

#include "platform/audio_sessions/fake_sessions.h"

namespace tavro::meeting_monitor {
namespace {

using Id = MeetingApplicationId;
using platform::audio_sessions::AudioSession;
using platform::audio_sessions::FakeSessions;
using platform::audio_sessions::SessionError;
using platform::audio_sessions::SessionList;

// Gives a session that passes the active check; the remaining fields keep their defaults, and
// tests that need others set them afterwards.
AudioSession playing(std::string key, std::uint32_t pid) {
  return AudioSession{.key = std::move(key), .active = true, .pid = pid};
}

// Each pid stands for one outcome of the path lookup: 100 and 103 are two processes with the same
// file, 104 has a path without a file name, and 105 has no path.
class ScanTest : public testing::Test {
 protected:
  ScanTest() {
    fake_.set_process_path(100, "/opt/zoom/zoom");
    fake_.set_process_path(101, "/usr/share/discord/Discord");
    fake_.set_process_path(102, "/usr/lib/firefox-esr/firefox-esr");
    fake_.set_process_path(103, "/opt/zoom/zoom");
    fake_.set_process_path(104, "/");
    fake_.set_process_path(105, std::nullopt);
  }
  // The fixed time lets the tests compare whole records, time stamp included.
  std::expected<ScanReport, std::string> scan(const std::vector<Id>& selection) {
    return collect_active_sessions(*reader_, selection, 1700000000500);
  }

  FakeSessions fake_;
  // Declared after fake_, as its initializer uses it; it is also destroyed before it.
  std::unique_ptr<platform::audio_sessions::AudioSessions> reader_ = fake_.reader();
};

// The list holds at least one session for each way out of the scan's loop. In list order:
// inactive, system sound, pid 0, no path (105), empty name (104), unsupported, matched, matched,
// and pid 106, for which the fixture sets no path.
TEST_F(ScanTest, CountsEverySessionByWhatStopsItAndKeepsTheMatchedOnes) {
  AudioSession idle = playing("sink-input-1", 100);
  idle.active = false;
  AudioSession server = playing("sink-input-2", 0);
  server.server_owned = true;
  fake_.set_list(SessionList{3,
                             {idle, server, playing("sink-input-3", 0), playing("sink-input-4", 105),
                              playing("sink-input-5", 104), playing("sink-input-6", 102), playing("sink-input-7", 100),
                              playing("source-output-8", 101), playing("sink-input-9", 106)}});
  // Discord is selected first, yet the zoom record comes first below: the selection's order
  // decides which application a process belongs to, the list's order decides where the record
  // stands.
  auto report = scan({Id::discord, Id::zoom});
  ASSERT_TRUE(report.has_value()) << report.error();
  // no_name is 3 because the two sessions without a path (105 and 106) count there as well as the
  // "/" of 104. The 8 active ones add up as 1 system sound + 1 pid 0 + 3 no name + 1 unsupported +
  // 2 matched.
  EXPECT_EQ(report->counters, (ScanCounters{.devices = 3,
                                            .sessions = 9,
                                            .active = 8,
                                            .inactive = 1,
                                            .system_sounds = 1,
                                            .pid_zero = 1,
                                            .no_path = 2,
                                            .no_name = 3,
                                            .unsupported = 1,
                                            .matched = 2,
                                            .control_errors = 0}));
  EXPECT_EQ(report->matched_processes, (std::vector<std::string>{"zoom", "Discord"}));
  EXPECT_EQ(report->unsupported_processes, std::vector<std::string>{"firefox-esr"});
  EXPECT_EQ(report->sessions,
            (std::vector<MeetingSessionEvent>{
                {Id::zoom, "Zoom", 1700000000500, 100, "/opt/zoom/zoom", "sink-input-7"},
                {Id::discord, "Discord", 1700000000500, 101, "/usr/share/discord/Discord", "source-output-8"}}));
}

// In the first selection zoom does not match "chrome", so the search goes on to the next entry.
// The application listed twice still gives one record, as the search ends at the first match.
TEST_F(ScanTest, TheFirstSelectedApplicationThatMatchesWins) {
  fake_.set_process_path(200, "/opt/google/chrome/chrome");
  fake_.set_list(SessionList{1, {playing("sink-input-1", 200)}});
  for (const auto& selection : {std::vector<Id>{Id::zoom, Id::chrome, Id::chrome}, std::vector<Id>{Id::chrome}}) {
    auto report = scan(selection);
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->sessions.size(), 1u);
    EXPECT_EQ(report->sessions[0].app_id, Id::chrome);
    EXPECT_EQ(report->sessions[0].app_name, "Chrome");
  }
}

// The process here is zoom, which is not selected, so it counts as unsupported and its name is
// still kept for the log line.
TEST_F(ScanTest, SafariMatchesNothingAndTheNamesStillShowAsUnsupported) {
  fake_.set_list(SessionList{1, {playing("sink-input-1", 100)}});
  auto report = scan({Id::safari});
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->sessions.empty());
  EXPECT_EQ(report->counters.unsupported, 1u);
  EXPECT_EQ(report->unsupported_processes, std::vector<std::string>{"zoom"});
}

// Records are told apart by the stream's key, not by the pid, so playback and recording of one
// process start and end separately.
TEST_F(ScanTest, OneProcessWithTwoStreamsHasTwoSessions) {
  fake_.set_list(SessionList{2, {playing("sink-input-1", 100), playing("source-output-2", 100)}});
  auto report = scan({Id::zoom});
  ASSERT_TRUE(report.has_value());
  ASSERT_EQ(report->sessions.size(), 2u);
  EXPECT_EQ(report->sessions[0].session_id, "sink-input-1");
  EXPECT_EQ(report->sessions[1].session_id, "source-output-2");
  EXPECT_EQ(report->matched_processes, std::vector<std::string>{"zoom"}) << "each name once";
}

// The first session has no key and takes "100:0" from its pid and its index. The second and third
// share "dup": the third finds the second's record and overwrites it, so three matched sessions
// leave two records.
TEST_F(ScanTest, AKeylessSessionIsKnownByItsPidAndIndexAndALaterSameKeyReplaces) {
  fake_.set_list(SessionList{1, {playing("", 100), playing("dup", 100), playing("dup", 103)}});
  auto report = scan({Id::zoom});
  ASSERT_TRUE(report.has_value());
  ASSERT_EQ(report->sessions.size(), 2u);
  EXPECT_EQ(report->sessions[0].session_id, "100:0");
  EXPECT_EQ(report->sessions[1].session_id, "dup");
  EXPECT_EQ(report->sessions[1].pid, 103u) << "the later record under the key";
}

// The second "a" is dropped as a repeat and "h" fills the eighth place, so "i" and "A" are refused
// by the limit.
TEST_F(ScanTest, NameListsKeepEightNamesAtMostEachOnceAsRead) {
  std::vector<std::string> names;
  for (const char* name : {"a", "b", "a", "c", "d", "e", "f", "g", "h", "i", "A"})
    push_unique_process_name(names, name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
  // A short list of its own, where the limit plays no part: "Zoom" and "zoom" differ in case and
  // are both kept, and the repeated "Zoom" is not.
  std::vector<std::string> cased;
  for (const char* name : {"Zoom", "zoom", "Zoom"}) push_unique_process_name(cased, name);
  EXPECT_EQ(cased, (std::vector<std::string>{"Zoom", "zoom"}));
}

// The detail is the same in each case, so the texts differ only by the prefix that the stage
// selects.
TEST_F(ScanTest, AFailedReadingFailsTheScanWithTheStepsText) {
  const std::pair<SessionError::Stage, const char*> cases[] = {
      {SessionError::Stage::connect, "create device enumerator failed: Connection refused"},
      {SessionError::Stage::devices, "enum active render endpoints failed: Connection refused"},
      {SessionError::Stage::sessions, "get audio session count failed: Connection refused"},
  };
  for (const auto& [stage, text] : cases) {
    fake_.fail_with(SessionError{stage, "Connection refused"});
    auto report = scan({Id::zoom});
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), text);
  }
}

TEST(ScanLogLine, NamesEveryCounterAndQuotesTheProcessNames) {
  ScanReport report;
  // Positional, in the struct's order: devices, sessions, active, inactive, system_sounds,
  // pid_zero, no_path, no_name, unsupported, matched, control_errors. A field added or moved in
  // ScanCounters shifts these values. The 1 before the last 2 is matched, which the line prints
  // right after active.
  report.counters = {2, 5, 4, 1, 1, 0, 0, 1, 0, 1, 2};
  report.matched_processes = {"Zoom"};
  // The quote inside the first name shows that names are escaped; the second name shows the
  // separator.
  report.unsupported_processes = {"fire\"fox", "x"};
  EXPECT_EQ(scan_log_line(10, std::vector<Id>{Id::zoom, Id::teams}, report),
            "[meeting-monitor] scan index=10 selected=[Zoom, Teams] devices=2 sessions=5 active=4 matched=1 "
            "inactive=1 system_sounds=1 pid_zero=0 no_path=0 no_name=1 unsupported=0 control_errors=2 "
            R"(matched_processes=["Zoom"] unsupported_processes=["fire\"fox", "x"])");
  // An empty selection and empty name lists print as [], so every field is present in the line
  // even when there is nothing to report.
  EXPECT_EQ(scan_log_line(1, std::vector<Id>{}, ScanReport{}),
            "[meeting-monitor] scan index=1 selected=[] devices=0 sessions=0 active=0 matched=0 inactive=0 "
            "system_sounds=0 pid_zero=0 no_path=0 no_name=0 unsupported=0 control_errors=0 matched_processes=[] "
            "unsupported_processes=[]");
}

}  // namespace
}  // namespace tavro::meeting_monitor
