/*
 * Checks the peer and error rules directly, then runs the real accept loop on its own thread
 * against a loopback listener. The fixture and the loop share the stop flag, the counters, the
 * status and the app link, so a test acts through a socket or the flag and watches the status and
 * the captured log. Because the loop and the connection threads run on their own, tests poll for a
 * state before they check it. Teardown stops and joins the loop before it cuts the link.
 */
#include "mobile_file_receive/accept_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include "mobile_file_receive/log_target.h"
#include "platform/fake_network_interfaces.h"
#include "shell/test_shell.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace tavro::mobile_file_receive {
namespace {

using namespace std::chrono_literals;

// Expects a valid dotted address, since the parse result is dereferenced without a check.
in_addr_t ip(const char* text) { return *platform::ipv4_address(text); }

TEST(AcceptLoop, OnlyLoopbackAndPeersOnAnUpInterfacesSubnetAreLocal) {
  platform::FakeNetworkInterfaces fake;
  fake.up.ipv4 = {{"eth0", 2, false, ip("192.168.1.20"), ip("255.255.255.0")}};
  struct Case {
    const char* peer;
    bool local;
  } cases[] = {{"127.0.0.1", true}, {"127.9.9.9", true}, {"192.168.1.77", true}, {"192.168.2.77", false},
               {"8.8.8.8", false}, {"0.0.0.0", false}};
  for (const auto& c : cases) EXPECT_EQ(is_local_peer(ip(c.peer), fake), c.local) << c.peer;
  platform::FakeNetworkInterfaces broken;
  broken.enumeration_error = EMFILE;
  // Loopback is decided before the interfaces are read, so the failing query matters only for the
  // second peer.
  EXPECT_EQ(is_local_peer(ip("127.0.0.1"), broken), true);
  EXPECT_EQ(is_local_peer(ip("192.168.1.77"), broken), std::unexpected("Too many open files (os error 24)"));
}

TEST(AcceptLoop, TransientAcceptErrorsAreWaitedOut) {
  for (int e : {EAGAIN, EINTR, ECONNABORTED, EPROTO, ENETDOWN, EHOSTUNREACH, ENETUNREACH, EMFILE, ENFILE, ENOBUFS, ENOMEM})
    EXPECT_TRUE(is_transient_accept_error(e)) << e;
  // These point to a bad descriptor or argument, which waiting would not cure.
  for (int e : {EBADF, EINVAL, ENOTSOCK, EFAULT}) EXPECT_FALSE(is_transient_accept_error(e)) << e;
}

// The accept loop over a loopback listener of the system's choosing.
class AcceptLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    auto built = shell::TestShell::build({}, shell::Context{}, shell::ShellPaths{dir_.path(), dir_ / "logs"});
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
    app_->bind(*shell_);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener_, 8), 0);
    socklen_t length = sizeof at;
    // The port was left at 0, so the system picked one at bind; it is read back here for the
    // phones to connect to.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
    port_ = ntohs(at.sin_port);
  }
  void TearDown() override {
    stop_->store(true);
    // A test that has joined the loop itself leaves nothing to join.
    if (loop_.joinable()) loop_.join();
    // Connection threads are detached and may still hold the link, so it is cut before the shell
    // is destroyed with the fixture.
    app_->cut();
  }
  void start(MobileReceiveLimits limits = {}) {
    // The loop takes over the listener and closes it, so the fixture never does.
    loop_ = std::thread(mobile_receive_accept_loop,
                        AcceptContext{listener_, stop_, counters_, status_, app_, dir_.path(), interfaces_, limits});
  }
  // A phone connected from 127.0.0.1; closed when it goes.
  struct Phone {
    explicit Phone(std::uint16_t port) : fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(port);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connected = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    // Phones live in a vector that moves them when it grows; the source gets -1 so that its
    // destructor does not close the socket.
    Phone(Phone&& other) noexcept : fd(std::exchange(other.fd, -1)), connected(other.connected) {}
    ~Phone() {
      if (fd >= 0) close(fd);
    }
    // True when the desktop closed the connection within 5 s.
    bool closed_by_desktop() const {
      timeval limit{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      char byte;
      // 0 is an orderly close by the other side; running into the timeout gives -1 and so false.
      return recv(fd, &byte, 1, 0) == 0;
    }
    int fd;
    bool connected = false;
  };
  std::uint32_t connected_count() { return (*status_->lock())->connected_device_count; }
  int count_logged(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : log()) n += line.starts_with(prefix) ? 1 : 0;
    return n;
  }
  bool wait_for(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  std::vector<std::string> log() const { return capture_.messages(kLogTarget); }
  bool logged(const std::string& line) const {
    const auto lines = log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Declared first, so it exists before the other members and is destroyed after them.
  testing_support::LogCapture capture_;
  testing_support::TempDir dir_;
  std::unique_ptr<shell::TestShell> shell_;
  std::shared_ptr<AppLink> app_ = std::make_shared<AppLink>();
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<MobileReceiveCounters> counters_ = std::make_shared<MobileReceiveCounters>();
  std::shared_ptr<StatusCell> status_ = std::make_shared<StatusCell>();
  std::shared_ptr<platform::FakeNetworkInterfaces> interfaces_ = std::make_shared<platform::FakeNetworkInterfaces>();
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread loop_;
};

TEST_F(AcceptLoopTest, APhoneIsCountedWhileConnectedAndUncountedAfter) {
  start();
  const int phone = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port_);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(phone, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // connect succeeds once the kernel has finished the handshake, perhaps before the loop accepts,
  // so the count is polled.
  ASSERT_TRUE(wait_for([&] { return (*status_->lock())->connected_device_count == 1; }));
  close(phone);
  ASSERT_TRUE(wait_for([&] { return (*status_->lock())->connected_device_count == 0 && logged("[desktop-receive-mobile-file] connection handler stopped"); }));
  const auto lines = log();
  EXPECT_EQ(lines.front(), "[desktop-receive-mobile-file] accept loop started");
  EXPECT_TRUE(lines[1].starts_with("[desktop-receive-mobile-file] tcp client accepted addr=127.0.0.1:")) << lines[1];
  EXPECT_TRUE(logged("[desktop-receive-mobile-file] tcp client disconnected."));
}

TEST_F(AcceptLoopTest, ConnectionsPastTheLimitAreRefusedWithTheirOwnReasonUntilOneEnds) {
  const MobileReceiveLimits limits;
  start(limits);
  std::vector<Phone> phones;
  for (std::uint32_t i = 0; i < limits.most_connections; ++i) {
    phones.emplace_back(port_);
    ASSERT_TRUE(phones.back().connected);
  }
  ASSERT_TRUE(wait_for([&] { return connected_count() == limits.most_connections; }));
  const char* refused = "[desktop-receive-mobile-file] tcp client refused addr=127.0.0.1:";
  for (int i = 0; i < 3; ++i) {
    Phone extra(port_);
    // Even a refused phone connects, because the kernel completes the handshake; the refusal shows
    // as the close that follows.
    ASSERT_TRUE(extra.connected);
    EXPECT_TRUE(extra.closed_by_desktop());
  }
  ASSERT_TRUE(wait_for([&] { return count_logged(refused) == 3; }));
  for (const auto& line : log())
    if (line.starts_with(refused)) EXPECT_TRUE(line.ends_with(" reason=too many connections")) << line;
  EXPECT_EQ(connected_count(), limits.most_connections);

  // One phone goes: the next one is served again.
  phones.pop_back();
  // Waits for the count to fall, since a phone that connected sooner could still be refused.
  ASSERT_TRUE(wait_for([&] { return connected_count() == limits.most_connections - 1; }));
  Phone next(port_);
  ASSERT_TRUE(wait_for([&] { return connected_count() == limits.most_connections; }));
  EXPECT_EQ(count_logged(refused), 3);
}

TEST_F(AcceptLoopTest, AStopEndsTheLoopAndClosesTheListener) {
  start();
  stop_->store(true);
  // Joining here ensures that the last log line and the close have happened before they are
  // checked.
  loop_.join();
  EXPECT_EQ(log().back(), "[desktop-receive-mobile-file] accept loop stopped");
  // fcntl fails on a descriptor that is no longer open.
  EXPECT_EQ(fcntl(listener_, F_GETFD), -1) << "the listener is closed";
}

TEST_F(AcceptLoopTest, AnyOtherAcceptErrorEndsAcceptingWithTheListenerFailure) {
  start();
  ASSERT_TRUE(wait_for([&] { return logged("[desktop-receive-mobile-file] accept loop started"); }));
  // A listener shut down for reading makes accept fail with EINVAL.
  ASSERT_EQ(shutdown(listener_, SHUT_RD), 0);
  // EINVAL is not among the errors waited out, so the loop ends without the stop flag being set.
  loop_.join();
  const auto status = **status_->lock();
  EXPECT_EQ(status.service_status, DesktopReceiveServiceStatus::Stopped);
  EXPECT_EQ(status.last_error, "Mobile receive listener failed: Invalid argument (os error 22)");
  EXPECT_TRUE(logged("[desktop-receive-mobile-file] accept failed error=Invalid argument (os error 22)"));
  EXPECT_EQ(log().back(), "[desktop-receive-mobile-file] accept loop stopped");
}

}  // namespace
}  // namespace tavro::mobile_file_receive
