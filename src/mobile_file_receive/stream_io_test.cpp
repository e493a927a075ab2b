/*
 * Runs the stream functions against real Unix socket pairs, with the test playing the phone on the
 * second descriptor. Silence, a full buffer, a slow sender and a closed peer are each produced for
 * real, and elapsed time is measured where a stop or the idle limit should end the call. The time
 * limits leave slack for a busy machine.
 */
#include "mobile_file_receive/stream_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace tavro::mobile_file_receive {
namespace {

using namespace std::chrono_literals;

// A connected pair of stream sockets: [0] is the receiver's side.
struct Pair {
  Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
  // Skips a descriptor that close_peer has set to -1, so its number is not closed twice.
  ~Pair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  void close_peer() {
    close(fd[1]);
    fd[1] = -1;
  }
  int fd[2] = {-1, -1};
};

// No stop, and a phone is never given up on within a test.
const std::atomic<bool> kNoStop{false};
// PhoneWait keeps a reference to the flag, so the flag has to outlive it.
const PhoneWait kPatient{kNoStop, 60s};

// The peer sends everything and closes before the read begins. Bytes already sent stay readable
// after the close, so "ab" with 4 wanted gives two bytes and then the end of the stream.
TEST(StreamIo, ReadsExactlyOrTellsHowTheStreamEnded) {
  struct Case {
    const char* name;
    std::string sent;
    std::size_t wanted;
    std::expected<ReadOutcome, std::string> outcome;
  } cases[] = {
      {"filled", "abcd", 4, ReadOutcome::Filled},
      {"closed_before_the_first_byte", "", 4, ReadOutcome::Closed},
      {"closed_inside", "ab", 4, std::unexpected("Connection closed after 2 of 4 bytes")},
      {"nothing_wanted", "", 0, ReadOutcome::Filled},
  };
  for (const auto& c : cases) {
    Pair pair;
    ASSERT_TRUE(write_all_until_stopped(pair.fd[1], c.sent, kPatient));
    pair.close_peer();
    std::vector<std::uint8_t> buffer(c.wanted);
    EXPECT_EQ(read_exact_until_stopped(pair.fd[0], buffer, kPatient), c.outcome) << c.name;
  }
}

// Fills the receiver's side until the peer, which reads nothing, takes no
// more: the next send would block.
void fill_until_full(int fd) {
  const std::string block(65536, 'x');
  // MSG_DONTWAIT applies to this call alone: a full buffer ends the loop with an error, while the
  // socket itself stays blocking for the test that follows.
  while (send(fd, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
  }
}

// The idle time is 60 s, so only the stop flag can end these calls in time.
TEST(StreamIo, AStopEndsAReadOfASilentPeerAndAWriteToOneThatTakesNothing) {
  for (const bool writing : {false, true}) {
    SCOPED_TRACE(writing ? "write" : "read");
    Pair pair;
    ASSERT_TRUE(set_socket_timeouts(pair.fd[0], kSocketTimeout));
    if (writing) fill_until_full(pair.fd[0]);
    std::atomic<bool> stop{false};
    const PhoneWait wait{stop, 60s};
    const auto started = std::chrono::steady_clock::now();
    // Sets the flag while the main thread is most likely already waiting inside recv or send.
    std::thread stopper([&] {
      std::this_thread::sleep_for(50ms);
      stop.store(true);
    });
    if (writing) {
      EXPECT_EQ(write_all_until_stopped(pair.fd[0], std::string(65536, 'y'), wait), WriteOutcome::Stopped);
    } else {
      std::vector<std::uint8_t> buffer(4);
      EXPECT_EQ(read_exact_until_stopped(pair.fd[0], buffer, wait), ReadOutcome::Stopped);
    }
    stopper.join();
    // The stop comes at 50 ms but is noticed only when the current call times out, up to 500 ms
    // later. With 300 ms of slack the limit is 850 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 50ms + kSocketTimeout + 300ms);
  }
}

// The socket gives up every 100 ms and the idle time is 300 ms, so the call must retry several
// times before it fails.
TEST(StreamIo, APeerWithoutProgressForTheIdleTimeIsGivenUpInBothDirections) {
  for (const bool writing : {false, true}) {
    SCOPED_TRACE(writing ? "write" : "read");
    Pair pair;
    ASSERT_TRUE(set_socket_timeouts(pair.fd[0], 100ms));
    if (writing) fill_until_full(pair.fd[0]);
    const PhoneWait wait{kNoStop, 300ms};
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    if (writing) {
      auto written = write_all_until_stopped(pair.fd[0], std::string(65536, 'y'), wait);
      ASSERT_FALSE(written.has_value());
      error = written.error();
    } else {
      std::vector<std::uint8_t> buffer(4);
      // Two of the four bytes arrive, so the read has made some progress and must still give up
      // once the rest stays away.
      ASSERT_TRUE(write_all_until_stopped(pair.fd[1], "ab", kPatient));
      auto read = read_exact_until_stopped(pair.fd[0], buffer, wait);
      ASSERT_FALSE(read.has_value());
      error = read.error();
    }
    EXPECT_EQ(error, "Connection timed out (os error 110)");
    // The start was taken before the call, so a result under 300 ms would mean that a single
    // socket time-out was treated as the idle limit.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms) << "not before the idle time";
  }
}

// Six bytes 100 ms apart take about 600 ms, well over the 250 ms idle time, but no gap reaches it.
// The read succeeds only if each byte restarts the idle clock.
TEST(StreamIo, BytesThatKeepComingAreNeverIdleHoweverLongTheyTake) {
  Pair pair;
  // Shorter than the gap between bytes, so the read also goes through timed-out calls that it must
  // retry.
  ASSERT_TRUE(set_socket_timeouts(pair.fd[0], 50ms));
  // Each byte comes within the idle time, all of them well after it.
  std::thread trickle([&] {
    for (char c : std::string("abcdef")) {
      std::this_thread::sleep_for(100ms);
      ASSERT_EQ(send(pair.fd[1], &c, 1, MSG_NOSIGNAL), 1);
    }
  });
  std::vector<std::uint8_t> buffer(6);
  EXPECT_EQ(read_exact_until_stopped(pair.fd[0], buffer, PhoneWait{kNoStop, 250ms}), ReadOutcome::Filled);
  trickle.join();
}

// Four bytes are ready to read, yet the stop wins because the flag is checked before recv. An
// empty request returns before that check, so it is filled even when stopped.
TEST(StreamIo, AStopSetBeforeTheReadIsSeenFirstButNotForNothingWanted) {
  Pair pair;
  ASSERT_TRUE(write_all_until_stopped(pair.fd[1], "abcd", kPatient));
  std::atomic<bool> stop{true};
  const PhoneWait stopped{stop, 60s};
  std::vector<std::uint8_t> buffer(4);
  EXPECT_EQ(read_exact_until_stopped(pair.fd[0], buffer, stopped), ReadOutcome::Stopped);
  std::vector<std::uint8_t> none;
  EXPECT_EQ(read_exact_until_stopped(pair.fd[0], none, stopped), ReadOutcome::Filled);
  EXPECT_EQ(write_all_until_stopped(pair.fd[0], "x", stopped), WriteOutcome::Stopped);
}

// By default SIGPIPE would end the whole test process, so getting as far as the error text shows
// that the signal was held back.
TEST(StreamIo, WritingToAClosedPeerFailsWithoutASignal) {
  Pair pair;
  pair.close_peer();
  auto written = write_all_until_stopped(pair.fd[0], "x", kPatient);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Broken pipe (os error 32)");
}

}  // namespace
}  // namespace tavro::mobile_file_receive
