// The receiver against the fake phone, over a real veth link from the
// phone's network namespace: probes, transfers, the protocol's failures,
// stops and peers from outside the local network.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <span>
#include <regex>

#include "mobile_file_receive/file_names.h"
#include "mobile_file_receive/received_event.h"
#include "mobile_file_receive/testing/receiver_harness.h"
#include "shell/asset_protocol.h"
#include "tests/fakes/fake_phone.h"
#include "tests/support/netns.h"
#include "tests/support/temp_dir.h"

namespace tavro::mobile_file_receive {
namespace {

using namespace std::chrono_literals;
using fakes::FakePhone;
using fakes::PhoneConnection;
using fakes::patterned_bytes;
using fakes::transfer_header_json;
namespace fs = std::filesystem;

using testing::file_bytes;
using testing::files_in;

// The files under `dir` that this process holds open now (the receiver runs
// in it): how many transfers are writing there.
int open_files_under(const fs::path& dir) {
  // Reads the process's own descriptor table, so it sees a file as soon as the receiver has opened
  // it, without any log line or event.
  int n = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    // Other threads open and close descriptors during the walk; one that is gone by now gives an
    // error here and is skipped instead of throwing.
    std::error_code error;
    const fs::path target = fs::read_symlink(fd.path(), error);
    // The added slash keeps a neighbouring folder whose name merely begins with the same letters
    // from being counted.
    if (!error && target.native().starts_with(dir.native() + "/")) ++n;
  }
  return n;
}

// Gives each test a freshly started receiver and a phone on the first test link. The helpers below
// only forward to the harness, whose counts run on over the whole test, so tests with several
// connections compare against a value taken beforehand.
class ReceiverNetnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = harness_.start();
    ASSERT_TRUE(started.has_value()) << started.error();
  }
  PhoneConnection connect() {
    auto connection = phone_.connect();
    // ASSERT macros need a function that returns void, so a failed connect is recorded with EXPECT
    // here.
    EXPECT_TRUE(connection.has_value()) << connection.error();
    return std::move(*connection);
  }
  int receive_failures() const { return harness_.receive_failures(); }
  std::string last_receive_failure() const { return harness_.last_receive_failure(); }
  bool connection_ended(int handlers_stopped_before) const { return harness_.connection_ended(handlers_stopped_before); }
  int handlers_stopped() const { return harness_.handlers_stopped(); }

  testing::ReceiverHarness harness_;
  FakePhone phone_{testing_support::test_links().at(0)};
};

TEST_F(ReceiverNetnsTest, AProbeGetsExactlyTheProbeReplyThenTheConnectionEnds) {
  auto connection = connect();
  ASSERT_TRUE(connection.send_probe());
  EXPECT_EQ(connection.read_reply(), R"({"port":8080,"service":"tavro-desktop-receive-mobile-file","status":"ok"})");
  EXPECT_TRUE(connection.closed_by_desktop());
  // Waiting for the handler's closing line first means the log copied next already holds the lines
  // compared below.
  ASSERT_TRUE(harness_.wait_for_log("[desktop-receive-mobile-file] connection handler stopped"));
  const auto log = harness_.log();
  const auto written = std::find(log.begin(), log.end(), "[desktop-receive-mobile-file] transfer probe response written");
  ASSERT_NE(written, log.end());
  // The disconnect must be the very next line after the probe reply, so nothing else may be logged
  // between the two.
  EXPECT_EQ(*(written + 1), "[desktop-receive-mobile-file] tcp client disconnected.");
}

TEST_F(ReceiverNetnsTest, TwoTransfersOnOneConnectionAreStoredWholeAndEachAnnounced) {
  // The receiver reads bodies in chunks of 65536 bytes, so the first file is exactly one chunk and
  // the second leaves a last chunk of a single byte.
  const auto first = patterned_bytes(65'536, 1);
  const auto second = patterned_bytes(65'537, 2);
  auto connection = connect();
  EXPECT_EQ(connection.transfer(R"({"fileName":" a.m4a ","fileSize":65536,"transferId":"t1","title":" Standup ",)"
                                R"("duration":12.5,"creationDate":"2024-01-01T08:00:00+08:00"})",
                                first),
            R"({"status":"ready","transferId":"t1"})");
  EXPECT_EQ(connection.transfer(transfer_header_json("\xE5\xBD\x95\xE9\x9F\xB3.m4a", 65'537, "t/2"), second),
            R"({"status":"ready","transferId":"t/2"})");
  // The events come from the receiver after the phone has sent its last byte, so the test must
  // wait for them before it looks at the folder.
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.events(kFileReceivedEvent).size() == 2; }));

  // The stored name is the transfer id, a dash and the trimmed file name: \"t1\" and \" a.m4a \"
  // give \"t1-a.m4a\". In the second, the slash of \"t/2\" becomes an underscore, so the id cannot
  // name a subfolder.
  const fs::path stored_first = harness_.audio_dir() / "t1-a.m4a";
  const fs::path stored_second = harness_.audio_dir() / "t_2-\xE5\xBD\x95\xE9\x9F\xB3.m4a";
  EXPECT_EQ(files_in(harness_.audio_dir()), (std::vector<std::string>{stored_first.filename(), stored_second.filename()}));
  EXPECT_EQ(file_bytes(stored_first), first);
  EXPECT_EQ(file_bytes(stored_second), second);

  const auto events = harness_.events(kFileReceivedEvent);
  const std::string prefix(shell::kAssetUrlPrefix);
  // 08:00 at +08:00 on 2024-01-01 is midnight UTC, which is 1704067200000 in milliseconds. The
  // file name keeps the blanks the phone sent while the title is trimmed; the receive time depends
  // on the clock, so only its digits are matched.
  const std::regex first_form(
      R"re(\{"createdAt":1704067200000,"duration":12\.5,"fileName":" a\.m4a ","receivedAt":(\d+),"size":65536,)re"
      R"re("title":"Standup","url":"([^"]+)"\})re");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(events[0], m, first_form)) << events[0];
  EXPECT_EQ(m[2].str(), received_file_asset_url(stored_first));
  EXPECT_TRUE(m[2].str().ends_with("%2Faudio%2Ft1-a.m4a")) << m[2].str();
  // A header without title, duration or creation date must give null for each of them.
  const std::regex second_form(
      "\\{\"createdAt\":null,\"duration\":null,\"fileName\":\"\xE5\xBD\x95\xE9\x9F\xB3\\.m4a\",\"receivedAt\":(\\d+),"
      R"re("size":65537,"title":null,"url":"([^"]+)"\})re");
  ASSERT_TRUE(std::regex_match(events[1], m, second_form)) << events[1];
  // Each UTF-8 byte outside ASCII is percent-encoded by itself, so the two characters of the name
  // become six escapes; the path's slashes appear as %2F.
  EXPECT_TRUE(m[2].str().ends_with("%2Ft_2-%E5%BD%95%E9%9F%B3.m4a")) << m[2].str();
  EXPECT_EQ(harness_.count_logged([](const std::string& l) {
              return l == "[desktop-receive-mobile-file] receive finished, waiting next transfer";
            }),
            2);
  EXPECT_EQ(receive_failures(), 0);
}

// Both transfers ask for \"t9-memo\". The name has no extension, so the number of the second goes
// at its very end.
TEST_F(ReceiverNetnsTest, AReusedTransferIdNeverOverwritesAnEarlierRecording) {
  const auto first = patterned_bytes(100, 3);
  const auto second = patterned_bytes(200, 4);
  auto connection = connect();
  ASSERT_TRUE(connection.transfer(transfer_header_json("memo", 100, "t9"), first));
  ASSERT_TRUE(connection.transfer(transfer_header_json("memo", 200, "t9"), second));
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.events(kFileReceivedEvent).size() == 2; }));
  EXPECT_EQ(file_bytes(harness_.audio_dir() / "t9-memo"), first);
  EXPECT_EQ(file_bytes(harness_.audio_dir() / "t9-memo-1"), second);
  // The event must carry the name the file really got, not the one asked for; the closing quote in
  // the search makes sure the URL ends there.
  EXPECT_NE(harness_.events(kFileReceivedEvent)[1].find("%2Ft9-memo-1\""), std::string::npos);
}

// Two phones send a file of the same transferId and fileName at once, as a
// phone does that retries after its Wi-Fi dropped while the first attempt
// still runs; the first then finishes or fails halfway.
TEST_F(ReceiverNetnsTest, TwoTransfersOfOneNameAtOnceEachWriteTheirOwnFile) {
  struct Case {
    const char* name;
    bool first_finishes;
    // The stored files and whose bytes each holds (1: the first phone's).
    std::vector<std::pair<std::string, int>> stored;
  };
  // Phone 1 finishes first and takes the plain name, which leaves number 1 to phone 2; when phone
  // 1 fails, the plain name is still free for phone 2. Names are listed in byte order, where the
  // dash (0x2D) comes before the dot (0x2E), because the whole list is compared in order below.
  const Case cases[] = {
      {"both_finish", true, {{"t7-a-1.m4a", 2}, {"t7-a.m4a", 1}}},
      {"the_first_fails_halfway", false, {{"t7-a.m4a", 2}}},
  };
  // Half of 200000 is 100000 bytes: one whole chunk of 65536 and 34464 bytes of the next. A phone
  // that closes there stops in the middle of a chunk, which gives the numbers in the failure text
  // below.
  const std::size_t size = 200'000;
  const auto bodies = std::array{patterned_bytes(size, 7), patterned_bytes(size, 8)};
  const std::string header = transfer_header_json("a.m4a", size, "t7");
  // The spans point into bodies, which lives for the whole test, so no bytes are copied.
  const auto half = [&](int phone) { return std::span(bodies[phone]).first(size / 2); };
  const auto rest = [&](int phone) { return std::span(bodies[phone]).subspan(size / 2); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases use the same receiver and folder, so files of the previous case would otherwise
    // take names in this one.
    for (const auto& name : files_in(harness_.audio_dir())) fs::remove(harness_.audio_dir() / name);
    // Events and failures add up over the cases, so each case counts from its own starting values.
    const std::size_t events_before = harness_.events(kFileReceivedEvent).size();
    const int failures_before = receive_failures();
    std::array phones{connect(), connect()};
    for (int phone : {0, 1}) {
      ASSERT_EQ(phones[phone].transfer(header, half(phone)), R"({"status":"ready","transferId":"t7"})");
      // Phone 2 starts only once phone 1's file is open, and both must be open at the end of the
      // loop. Without this wait the two transfers might not overlap, and the test would prove
      // nothing about shared names.
      ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return open_files_under(harness_.audio_dir()) == phone + 1; }))
          << "the transfer of phone " << phone + 1 << " opened its file";
    }
    if (c.first_finishes) {
      ASSERT_TRUE(phones[0].send_raw(rest(0)));
      ASSERT_TRUE(testing::ReceiverHarness::wait_until(
          [&] { return harness_.events(kFileReceivedEvent).size() == events_before + 1; }));
    } else {
      phones[0].close();
      // Phone 2 goes on only after phone 1's failure is complete, so the clean-up of the first
      // file happens while the second is still being written.
      ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return receive_failures() == failures_before + 1; }));
      EXPECT_EQ(last_receive_failure(), "Failed to read file bytes: Connection closed after 34464 of 65536 bytes");
    }
    ASSERT_TRUE(phones[1].send_raw(rest(1)));
    const std::size_t events_wanted = events_before + (c.first_finishes ? 2 : 1);
    // An unexpected failure also ends the wait, so the check below reports its text at once
    // instead of a bare timeout.
    ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] {
      return harness_.events(kFileReceivedEvent).size() == events_wanted ||
             receive_failures() > failures_before + (c.first_finishes ? 0 : 1);
    }));
    EXPECT_EQ(harness_.events(kFileReceivedEvent).size(), events_wanted) << last_receive_failure();
    std::vector<std::string> names;
    for (const auto& [name, phone] : c.stored) {
      names.push_back(name);
      // A missing file is passed over here because the comparison of names after the loop reports
      // it.
      if (fs::exists(harness_.audio_dir() / name))
        EXPECT_TRUE(file_bytes(harness_.audio_dir() / name) == bodies[phone - 1]) << name << " holds phone " << phone << "'s bytes";
    }
    EXPECT_EQ(files_in(harness_.audio_dir()), names);
  }
}

// One way for a phone to get a connection wrong, and what the receiver logs.
struct ErrorCase {
  const char* name;
  std::function<void(PhoneConnection&)> phone;
  std::string error;
  bool ready_reply = false;  // the phone got "ready" before things went wrong
};

// The length prefix is four bytes, most significant first: 10 becomes 0, 0, 0, 10.
std::vector<std::uint8_t> prefix_of(std::uint32_t n) {
  return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n)};
}

TEST_F(ReceiverNetnsTest, ProtocolFailuresEndTheConnectionWithTheirTextAndLeaveNoPartFile) {
  const auto body = patterned_bytes(70'000, 5);
  auto header_then = [](std::string header, std::size_t body_bytes) {
    // Captures by value, because the returned function is kept in the table and runs long after
    // header_then's own arguments are gone.
    return [header, body_bytes](PhoneConnection& c) {
      ASSERT_TRUE(c.send_message(header));
      // Waiting for the ready reply makes sure the receiver has accepted the header before the
      // body breaks off; the headers passed in must therefore use the id \"x\".
      ASSERT_EQ(c.read_reply(), R"({"status":"ready","transferId":"x"})");
      const auto bytes = patterned_bytes(body_bytes, 6);
      c.send_then_close(bytes, bytes.size());
    };
  };
  // A cut inside a unit names the bytes read and wanted, while a cut on a boundary has a text of
  // its own. Of a 70000-byte body the first chunk is 65536 bytes: closing after 1000 gives \"1000
  // of 65536\", but closing after 0 or 65536 gives \"ended before all bytes\". The JSON columns
  // count from 1, so in {\"fileName\":1 the number stands at column 13.
  const std::vector<ErrorCase> cases = {
      {"zero_length", [](PhoneConnection& c) { c.send_prefix(0); }, "Invalid transfer header size: 0"},
      {"length_past_1_MiB", [](PhoneConnection& c) { c.send_prefix(1'048'577); }, "Invalid transfer header size: 1048577"},
      {"closed_inside_the_prefix", [](PhoneConnection& c) { c.send_then_close(prefix_of(10), 2); },
       "Failed to read transfer header size: Connection closed after 2 of 4 bytes"},
      {"closed_before_the_header", [](PhoneConnection& c) { c.send_then_close(prefix_of(10), 4); },
       "Connection closed while reading transfer header"},
      {"closed_inside_the_header",
       [](PhoneConnection& c) {
         // The prefix promises 10 bytes and only 3 follow, so the connection closes after 7 bytes
         // in all.
         auto bytes = prefix_of(10);
         bytes.insert(bytes.end(), {'{', '"', 'f'});
         c.send_then_close(bytes, bytes.size());
       },
       "Failed to read transfer header: Connection closed after 3 of 10 bytes"},
      {"not_json", [](PhoneConnection& c) { c.send_message("hello"); },
       "Failed to parse transfer header: expected value at line 1 column 1"},
      {"wrong_type", [](PhoneConnection& c) { c.send_message(R"({"fileName":1,"fileSize":1})"); },
       "Failed to parse transfer header: invalid type: integer `1`, expected a string at line 1 column 13"},
      {"not_an_object", [](PhoneConnection& c) { c.send_message("7"); },
       "Failed to parse transfer header: invalid type: integer `7`, expected struct MobileFileTransferHeader at line 1 "
       "column 1"},
      {"probe_in_other_case", [](PhoneConnection& c) { c.send_message(R"({"probe":"TAVRO-DESKTOP-RECEIVE-MOBILE-FILE"})"); },
       "Failed to parse transfer header: missing field `fileName` at line 1 column 45"},
      {"blank_name", [](PhoneConnection& c) { c.send_message(R"({"fileName":"   ","fileSize":5})"); },
       "Invalid transfer file metadata"},
      {"empty_file", [](PhoneConnection& c) { c.send_message(R"({"fileName":"a.m4a","fileSize":0})"); },
       "Invalid transfer file metadata"},
      {"closed_after_1000_body_bytes", header_then(transfer_header_json("a.m4a", 70'000, "x"), 1'000),
       "Failed to read file bytes: Connection closed after 1000 of 65536 bytes", true},
      {"closed_after_one_whole_chunk", header_then(transfer_header_json("a.m4a", 70'000, "x"), 65'536),
       "File transfer ended before all bytes were received", true},
      {"closed_right_after_ready", header_then(transfer_header_json("a.m4a", 70'000, "x"), 0),
       "File transfer ended before all bytes were received", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both counts are taken before connecting, so the end and the failure seen below belong to
    // this case's connection.
    const int failures = receive_failures();
    const int stopped = handlers_stopped();
    auto connection = connect();
    c.phone(connection);
    ASSERT_TRUE(connection_ended(stopped));
    // Exactly one failure per connection: a second report of the same error would fail here too.
    ASSERT_EQ(receive_failures(), failures + 1);
    EXPECT_EQ(last_receive_failure(), c.error);
    EXPECT_TRUE(files_in(harness_.audio_dir()).empty()) << "no file, partial or whole, stays behind";
    if (!c.ready_reply) {
      EXPECT_EQ(connection.read_reply(100ms), std::nullopt) << "nothing is ever sent on an error";
    }
  }
  // After all these failures on single connections the service itself must still run, with its
  // receiving flag back to false.
  auto status = harness_.status();
  EXPECT_EQ(status->service_status, DesktopReceiveServiceStatus::Started) << "the receiver's status is untouched";
  EXPECT_FALSE(status->receiving);
}

TEST_F(ReceiverNetnsTest, AFileLargerThanTheFreeSpaceGetsNoReadyReply) {
  const int stopped = handlers_stopped();
  auto connection = connect();
  // Only the header is sent, announcing 2 to the power of 60 bytes, which is the
  // 1152921504606846976 of the error text. The size is checked against free space before the phone
  // is told to send.
  ASSERT_TRUE(connection.send_message(transfer_header_json("huge.m4a", 1ull << 60, "big")));
  ASSERT_TRUE(connection_ended(stopped));
  EXPECT_EQ(connection.read_reply(100ms), std::nullopt);
  const std::string error = last_receive_failure();
  // The free space differs from machine to machine, so the pattern takes any digits there.
  EXPECT_TRUE(std::regex_match(error, std::regex(R"(Not enough free space for received file: 1152921504606846976 bytes needed, \d+ available)")))
      << error;
  EXPECT_TRUE(files_in(harness_.audio_dir()).empty());
}

TEST_F(ReceiverNetnsTest, AStopWhileThePhoneIsSilentEndsTheConnectionWithin600Milliseconds) {
  auto connection = connect();
  // The stop must meet a connection that is already being served; without this wait it could come
  // before the receiver has accepted the phone.
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.status()->connected_device_count == 1; }));
  const auto before = std::chrono::steady_clock::now();
  // stop() runs on its own thread so that the time is taken when the phone sees the close, whether
  // or not stop() has returned by then.
  std::thread stopper([&] { ASSERT_TRUE(harness_.stop().has_value()); });
  // The 2-second limit is longer than the 600 ms allowed, so a slow stop still yields a measured
  // time for the message below.
  EXPECT_TRUE(connection.closed_by_desktop(2s));
  const auto took = std::chrono::steady_clock::now() - before;
  stopper.join();
  EXPECT_LT(took, 600ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  ASSERT_TRUE(harness_.wait_for_log("[desktop-receive-mobile-file] connection handler stopped"));
  // A connection ended by the stop is not a failed receive, even though no header ever came.
  EXPECT_EQ(receive_failures(), 0);
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.status()->connected_device_count == 0; }));
}

TEST_F(ReceiverNetnsTest, APeerOnNoLocalSubnetIsRefusedBeforeItIsCounted) {
  const auto& link = testing_support::test_links().at(0);
  const testing_support::PeerNamespace phone_ns(link.phone_pid);
  // The phone gets a /32 address outside the link's subnet, and the desktop gets a host route back
  // to it. Without that route the replies could not reach the phone and the connection would never
  // open, so the refusal could not be seen.
  ASSERT_EQ(phone_ns.command({"ip", "addr", "add", "192.0.2.50/32", "dev", link.phone_interface}).status, 0);
  ASSERT_EQ(testing_support::run_command({"ip", "route", "add", "192.0.2.50/32", "dev", link.desktop_interface}), 0);
  FakePhone stranger(link, "192.0.2.50");
  auto connection = stranger.connect();
  // The connect itself succeeds; the refusal shows only as a close straight afterwards.
  ASSERT_TRUE(connection.has_value()) << connection.error();
  EXPECT_TRUE(connection->closed_by_desktop());
  // The phone's port follows the address and is not known beforehand, so the line is matched by
  // its beginning and its end.
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] {
    return harness_.count_logged([](const std::string& l) {
             return l.starts_with("[desktop-receive-mobile-file] tcp client refused addr=192.0.2.50:") &&
                    l.ends_with(" reason=not on the local network");
           }) == 1;
  }));
  // A final count of 0 could also come from going up and down again; the absence of a change line
  // shows that the peer was never counted.
  EXPECT_EQ(harness_.count_logged([](const std::string& l) { return l.find("counters changed") != std::string::npos; }), 0);
  EXPECT_EQ(harness_.status()->connected_device_count, 0u);

  // A phone on the link is still served.
  auto neighbour = connect();
  ASSERT_TRUE(neighbour.send_probe());
  EXPECT_TRUE(neighbour.read_reply().has_value());
}

TEST_F(ReceiverNetnsTest, TwoPhonesAndOneFileMoveTheCountsOneChangeAtATime) {
  // Status events sent while the receiver started are left out by beginning at this index.
  const std::size_t before = harness_.events(kStatusChangedEvent).size();
  auto first = connect();
  // Each wait lets one change settle before the next is caused; otherwise the order of the counts
  // checked below would not be fixed.
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.status()->connected_device_count == 1; }));
  auto second = connect();
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.status()->connected_device_count == 2; }));
  ASSERT_TRUE(second.transfer(transfer_header_json("a.m4a", 10, "t1"), patterned_bytes(10)));
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.events(kFileReceivedEvent).size() == 1; }));
  // The flag may fall after the file's event has gone out, so the last status change is awaited
  // separately.
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return !harness_.status()->receiving; }));
  const auto events = harness_.events(kStatusChangedEvent);
  std::vector<std::pair<std::uint32_t, bool>> counts;
  for (std::size_t i = before; i < events.size(); ++i) {
    const bool receiving = events[i].find("\"receiving\":true") != std::string::npos;
    // 23 is the length of the key with its quotes and colon, so the text handed to stoul starts at
    // the number; stoul stops at the first character that is not a digit.
    const auto at = events[i].find("\"connectedDeviceCount\":") + 23;
    counts.emplace_back(std::stoul(events[i].substr(at)), receiving);
  }
  // Phone one, phone two, the file begins, the file ends: four changes, each with its own event,
  // and as many log lines below.
  EXPECT_EQ(counts, (std::vector<std::pair<std::uint32_t, bool>>{{1, false}, {2, false}, {2, true}, {2, false}}));
  EXPECT_EQ(harness_.count_logged([](const std::string& l) { return l.find("counters changed") != std::string::npos; }), 4);
}

TEST_F(ReceiverNetnsTest, AStopWhileContentFlowsEndsTheTransferWithoutEventErrorOrFile) {
  auto connection = connect();
  // 10000000 bytes are announced and 100000 sent, so the receiver is still waiting for content
  // when the stop comes.
  ASSERT_EQ(connection.transfer(transfer_header_json("long.m4a", 10'000'000, "t1"), patterned_bytes(100'000)),
            R"({"status":"ready","transferId":"t1"})");
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.status()->receiving; }));
  ASSERT_TRUE(harness_.stop().has_value());
  EXPECT_TRUE(connection.closed_by_desktop());
  ASSERT_TRUE(harness_.wait_for_log("[desktop-receive-mobile-file] connection handler stopped"));
  EXPECT_TRUE(harness_.events(kFileReceivedEvent).empty());
  // If the phone had broken off here it would count as a failure; the same break caused by the
  // stop must not.
  EXPECT_EQ(receive_failures(), 0);
  EXPECT_TRUE(files_in(harness_.audio_dir()).empty()) << "the partial file is gone";
}

TEST_F(ReceiverNetnsTest, ControlCharactersOfThePhonesTextsAreEscapedInLogLines) {
  auto connection = connect();
  ASSERT_TRUE(connection.transfer(R"({"fileName":"n\u0007.m4a","fileSize":3,"transferId":"t\r1",)"
                                  R"("title":"x\n[desktop-receive-mobile-file] forged","fileType":"a\tb"})",
                                  patterned_bytes(3)));
  // The stored name depends on the id and file name, so the folder is read only after the event
  // confirms the file is in place.
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return harness_.events(kFileReceivedEvent).size() == 1; }));
  EXPECT_TRUE(harness_.logged("[desktop-receive-mobile-file] transfer header parsed title=x\\n[desktop-receive-mobile-file] "
                              "forged fileName=n\\u{7}.m4a fileSize=3 fileType=a\\tb transferId=t\\r1 createdAt=none"));
  // Every line is searched, not just the header's, since the phone's texts may turn up in other
  // messages as well.
  for (const auto& line : harness_.log()) EXPECT_EQ(line.find_first_of("\r\n\a"), std::string::npos) << line;
  EXPECT_EQ(files_in(harness_.audio_dir()), std::vector<std::string>{"t\r1-n\a.m4a"}) << "the name itself keeps them";
}

}  // namespace
}  // namespace tavro::mobile_file_receive
