// The receiver against phones that stop: silent from the start, stalled
// inside a message, gone from the network halfway through a file, or no
// longer taking the desktop's replies. Over a real veth link from the
// phone's network namespace, as the other receiver tests.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "mobile_file_receive/received_event.h"
#include "mobile_file_receive/stream_io.h"
#include "mobile_file_receive/testing/receiver_harness.h"
#include "tests/fakes/fake_phone.h"
#include "tests/support/netns.h"

namespace tavro::mobile_file_receive {
namespace {

using namespace std::chrono_literals;
using fakes::FakePhone;
using fakes::PhoneConnection;
using fakes::patterned_bytes;
using fakes::transfer_header_json;

// A receive buffer that holds far less than kLongReply.
constexpr int kSmallReceiveBuffer = 4096;
// A ready reply longer than any socket buffer holds, so a phone that does
// not read it leaves the desktop inside its write: it echoes a transferId of
// this length (the header stays under its 1 MiB bound).
constexpr std::size_t kLongReply = 600'000;

// A header whose ready reply the desktop cannot finish writing to a phone
// that reads nothing.
std::string header_with_a_long_reply() {
  return transfer_header_json("a.m4a", 10, std::string(kLongReply, 'x'));
}

// Whether the desktop has begun a reply that the phone is not reading.
bool reply_begun(const PhoneConnection& connection) {
  return testing::ReceiverHarness::wait_until([&] { return connection.bytes_waiting() > 0; });
}

MobileReceivePlatform with_idle_timeout(std::chrono::milliseconds idle) {
  auto platform = system_mobile_receive_platform();
  platform.limits.idle_timeout = idle;
  return platform;
}

class StalledPhoneNetnsTest : public ::testing::Test {
 protected:
  explicit StalledPhoneNetnsTest(MobileReceivePlatform platform = system_mobile_receive_platform())
      : harness_(std::move(platform)) {}
  void SetUp() override {
    auto started = harness_.start();
    ASSERT_TRUE(started.has_value()) << started.error();
  }
  PhoneConnection connect(int receive_buffer = 0) {
    auto connection = phone_.connect(8080, receive_buffer);
    EXPECT_TRUE(connection.has_value()) << connection.error();
    return std::move(*connection);
  }

  testing::ReceiverHarness harness_;
  const testing_support::PeerLink link_ = testing_support::test_links().at(0);
  FakePhone phone_{link_};
};

TEST_F(StalledPhoneNetnsTest, AStopWhileThePhoneTakesNoReplyEndsTheConnectionWithinOneSocketTimeOut) {
  auto connection = connect(kSmallReceiveBuffer);
  ASSERT_TRUE(connection.send_message(header_with_a_long_reply()));
  ASSERT_TRUE(reply_begun(connection));
  const int stopped = harness_.handlers_stopped();
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(harness_.stop().has_value());
  ASSERT_TRUE(harness_.connection_ended(stopped, 2s)) << "the desktop is still inside its write";
  const auto took = std::chrono::steady_clock::now() - before;
  // The send that the stop finds waiting returns within one socket time-out;
  // the rest is room for a loaded machine (a stop that waits for the phone
  // never ends at all).
  EXPECT_LT(took, kSocketTimeout + 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_EQ(harness_.receive_failures(), 0) << "a stop is no failure";
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.status()->connected_device_count == 0; }));
  EXPECT_FALSE(harness_.status()->receiving);
}

// The same link with an idle time-out short enough to wait for.
class IdlePhoneNetnsTest : public StalledPhoneNetnsTest {
 protected:
  static constexpr std::chrono::milliseconds kIdle{1000};
  IdlePhoneNetnsTest() : StalledPhoneNetnsTest(with_idle_timeout(kIdle)) {}

  // Drops everything the phone sends to the desktop, as when the phone
  // leaves the Wi-Fi; undone when it goes.
  class LinkCut {
   public:
    explicit LinkCut(const testing_support::PeerLink& link) : phone_ns_(link.phone_pid), desktop_(link.desktop_address) {
      EXPECT_EQ(phone_ns_.command({"ip", "route", "add", "blackhole", desktop_ + "/32"}).status, 0);
    }
    ~LinkCut() { phone_ns_.command({"ip", "route", "del", "blackhole", desktop_ + "/32"}); }

   private:
    testing_support::PeerNamespace phone_ns_;
    std::string desktop_;
  };
};

// One way for a phone to stop, and the failure the desktop ends it with.
struct StallCase {
  const char* name;
  int receive_buffer;
  std::function<void(PhoneConnection&)> phone;
  std::string error;
  bool receiving;  // the phone stopped inside a file body
};

TEST_F(IdlePhoneNetnsTest, APhoneWithoutProgressIsDroppedAfterTheIdleTimeAndTheStatusCorrected) {
  const std::string timed_out = "Connection timed out (os error 110)";
  const auto body_start = [](PhoneConnection& c) {
    ASSERT_TRUE(c.transfer(transfer_header_json("a.m4a", 70'000, "s1"), patterned_bytes(1'000)).has_value());
  };
  const StallCase cases[] = {
      {"silent_from_the_start", 0, [](PhoneConnection&) {}, "Failed to read transfer header size: " + timed_out, false},
      {"stalled_inside_the_header", 0,
       [](PhoneConnection& c) {
         ASSERT_TRUE(c.send_prefix(40));
         ASSERT_TRUE(c.send_raw("{\"fileName\""));
       },
       "Failed to read transfer header: " + timed_out, false},
      {"stalled_inside_the_body", 0, body_start, "Failed to read file bytes: " + timed_out, true},
      {"taking_no_reply", kSmallReceiveBuffer,
       [](PhoneConnection& c) {
         ASSERT_TRUE(c.send_message(header_with_a_long_reply()));
         ASSERT_TRUE(reply_begun(c));
       },
       "Failed to write transfer response: " + timed_out, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int stopped = harness_.handlers_stopped();
    const int failures = harness_.receive_failures();
    auto connection = connect(c.receive_buffer);
    c.phone(connection);
    ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.status()->connected_device_count == 1; }));
    EXPECT_EQ(harness_.status()->receiving, c.receiving);
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(harness_.connection_ended(stopped, kIdle + 5s)) << "the phone is waited for forever";
    EXPECT_GE(std::chrono::steady_clock::now() - since, kIdle / 2) << "not long before the idle time";
    EXPECT_EQ(harness_.receive_failures(), failures + 1);
    EXPECT_EQ(harness_.last_receive_failure(), c.error);
    ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.status()->connected_device_count == 0; }));
    EXPECT_FALSE(harness_.status()->receiving);
    EXPECT_TRUE(testing::files_in(harness_.audio_dir()).empty()) << "no partial file stays";
  }
  EXPECT_EQ(harness_.status()->service_status, DesktopReceiveServiceStatus::Started);
}

TEST_F(IdlePhoneNetnsTest, APhoneGoneFromTheNetworkHalfwayThroughAFileIsDropped) {
  const int stopped = harness_.handlers_stopped();
  auto connection = connect();
  ASSERT_TRUE(connection.transfer(transfer_header_json("a.m4a", 70'000, "v1"), patterned_bytes(1'000)).has_value());
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.status()->receiving; }));
  {
    // Its end of the connection never reaches the desktop.
    const LinkCut cut(link_);
    connection.close();
    ASSERT_TRUE(harness_.connection_ended(stopped, kIdle + 5s)) << "the desktop waits for the gone phone forever";
  }
  EXPECT_EQ(harness_.last_receive_failure(), "Failed to read file bytes: Connection timed out (os error 110)");
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.status()->connected_device_count == 0; }));
  EXPECT_FALSE(harness_.status()->receiving);
  EXPECT_TRUE(testing::files_in(harness_.audio_dir()).empty());
  EXPECT_TRUE(harness_.events(kFileReceivedEvent).empty());

  // The link back, the next phone is served.
  auto next = connect();
  ASSERT_TRUE(next.send_probe());
  EXPECT_TRUE(next.read_reply().has_value());
}

}  // namespace
}  // namespace tavro::mobile_file_receive
