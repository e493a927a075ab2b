#include "mobile_file_receive/stream_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace tavro::mobile_file_receive {
namespace {

using namespace std::chrono_literals;

// A connected pair of stream sockets: [0] is the receiver's side.
struct Pair {
  Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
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

TEST(StreamIo, ReadsExactlyOrTellsHowTheStreamEnded) {
  std::atomic<bool> stop{false};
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
    ASSERT_TRUE(write_all(pair.fd[1], c.sent));
    pair.close_peer();
    std::vector<std::uint8_t> buffer(c.wanted);
    EXPECT_EQ(read_exact_until_stopped(pair.fd[0], buffer, stop), c.outcome) << c.name;
  }
}

TEST(StreamIo, ASilentPeerIsLeftWithinTheReadTimeOutOfAStop) {
  Pair pair;
  ASSERT_TRUE(set_read_timeout(pair.fd[0], kReadTimeout));
  std::atomic<bool> stop{false};
  std::vector<std::uint8_t> buffer(4);
  const auto started = std::chrono::steady_clock::now();
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.store(true);
  });
  EXPECT_EQ(read_exact_until_stopped(pair.fd[0], buffer, stop), ReadOutcome::Stopped);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms);
}

TEST(StreamIo, AStopSetBeforeTheReadIsSeenFirstButNotForNothingWanted) {
  Pair pair;
  ASSERT_TRUE(write_all(pair.fd[1], "abcd"));
  std::atomic<bool> stop{true};
  std::vector<std::uint8_t> buffer(4);
  EXPECT_EQ(read_exact_until_stopped(pair.fd[0], buffer, stop), ReadOutcome::Stopped);
  std::vector<std::uint8_t> none;
  EXPECT_EQ(read_exact_until_stopped(pair.fd[0], none, stop), ReadOutcome::Filled);
}

TEST(StreamIo, WritingToAClosedPeerFailsWithoutASignal) {
  Pair pair;
  pair.close_peer();
  auto written = write_all(pair.fd[0], "x");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Broken pipe (os error 32)");
}

}  // namespace
}  // namespace tavro::mobile_file_receive
