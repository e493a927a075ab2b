// The monitor's scans over a private PulseAudio server with real clients
// (copies of pacat under a meeting application's name): what it sends when
// the server restarts under it, and when a program's file is updated on
// disk while the program plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "json/parse.h"
#include "meeting_monitor/monitor_loop.h"
#include "platform/audio_sessions/pulse_sessions.h"
#include "platform/testing/named_pacat.h"
#include "tests/support/eventually.h"
#include "tests/support/log_capture.h"
#include "tests/support/pulse_server.h"

namespace tavro::meeting_monitor {
namespace {

using platform::audio_sessions::PulseSessions;
using platform::testing::NamedPacat;
using testing_support::eventually;
using testing_support::PulseServer;

// One sent event, read back.
struct Sent {
  std::string event;
  std::string session_id;
  std::uint64_t pid = 0;
  std::string process_path;
};

class PulseMonitorTest : public testing::Test {
 protected:
  // One scan of the monitor, as its loop makes them.
  bool scan() {
    auto keep = [this](std::string_view event, std::string payload) {
      auto record = json::parse_value(payload);
      ASSERT_TRUE(record.has_value()) << payload;
      sent_.push_back(Sent{std::string(event), std::string(record->find("sessionId")->as_string()),
                           record->find("pid")->as_number().as_unsigned(),
                           std::string(record->find("processPath")->as_string())});
    };
    return scan_and_report(sessions_, selection_, table_, ++index_, keep);
  }
  // Scans until one succeeds with `count` events sent in all.
  bool scan_until_sent(std::size_t count) {
    return eventually([&] { return scan() && sent_.size() >= count; });
  }

  testing_support::LogCapture log_;
  PulseServer server_{PulseServer::null_devices()};
  PulseSessions sessions_{server_.address()};
  std::vector<MeetingApplicationId> selection_{MeetingApplicationId::zoom};
  ActiveSessionTable table_;
  std::uint64_t index_ = 0;
  std::vector<Sent> sent_;
};

// The restarted server numbers its streams from 0 again: the new program's
// stream has the index the earlier one had.
TEST_F(PulseMonitorTest, ARestartOfTheServerEndsItsSessionsAndStartsTheNewServersOnes) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  auto before = std::make_unique<NamedPacat>(server_, "zoom");
  ASSERT_TRUE(scan_until_sent(1));
  ASSERT_EQ(sent_[0].event, "meeting-monitor-session-active");
  const auto first = sent_[0];
  EXPECT_EQ(first.pid, static_cast<std::uint64_t>(before->pid()));

  before.reset();
  server_.restart();
  ASSERT_TRUE(server_.ok()) << server_.log();
  NamedPacat after(server_, "zoom");
  // Seen by a reader of its own, so that the monitor's next successful scan
  // is its first to find the new stream, with nothing between the two.
  PulseSessions observer(server_.address());
  ASSERT_TRUE(eventually([&] {
    auto listed = observer.list();
    return listed && std::ranges::any_of(listed->sessions, [&](const auto& s) {
             return s.pid == static_cast<std::uint32_t>(after.pid()) && s.active;
           });
  }));

  ASSERT_TRUE(eventually([&] { return scan(); })) << "the monitor reaches the new server";
  ASSERT_EQ(sent_.size(), 3u) << "one start and one end across the restart";
  EXPECT_EQ(sent_[1].event, "meeting-monitor-session-active");
  EXPECT_EQ(sent_[1].pid, static_cast<std::uint64_t>(after.pid()));
  EXPECT_NE(sent_[1].session_id, first.session_id);
  EXPECT_EQ(sent_[2].event, "meeting-monitor-session-inactive");
  EXPECT_EQ(sent_[2].session_id, first.session_id);
  EXPECT_EQ(sent_[2].pid, first.pid);

  after.stop();
  ASSERT_TRUE(scan_until_sent(4));
  EXPECT_EQ(sent_[3].event, "meeting-monitor-session-inactive");
  EXPECT_EQ(sent_[3].session_id, sent_[1].session_id) << "the session the page saw start";
}

struct UpdateCase {
  const char* name;
  // What happens to the program's file while it plays.
  void (*update)(const std::filesystem::path& file);
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class PulseMonitorUpdate : public PulseMonitorTest, public testing::WithParamInterface<UpdateCase> {};

TEST_P(PulseMonitorUpdate, AProgramWhoseFileChangedOnDiskStaysActiveUnderItsPath) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  NamedPacat zoom(server_, "zoom");
  ASSERT_TRUE(scan_until_sent(1));
  ASSERT_EQ(sent_[0].event, "meeting-monitor-session-active");

  GetParam().update(zoom.path());
  ASSERT_TRUE(scan());
  ASSERT_TRUE(scan());
  EXPECT_EQ(sent_.size(), 1u) << "no end while the program plays";
  ASSERT_EQ(table_.sessions().size(), 1u);
  EXPECT_EQ(table_.sessions()[0].process_path, zoom.path().string());

  zoom.stop();
  ASSERT_TRUE(scan_until_sent(2));
  EXPECT_EQ(sent_[1].event, "meeting-monitor-session-inactive");
  EXPECT_EQ(sent_[1].process_path, zoom.path().string());
}

INSTANTIATE_TEST_SUITE_P(
    Updates, PulseMonitorUpdate,
    testing::Values(UpdateCase{"replaced_by_a_new_version",
                               [](const std::filesystem::path& file) {
                                 auto next = std::filesystem::path(file) += ".new";
                                 std::filesystem::copy_file(file, next);
                                 std::filesystem::rename(next, file);
                               }},
                    UpdateCase{"removed", [](const std::filesystem::path& file) { std::filesystem::remove(file); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavro::meeting_monitor
