/*
 * Exercises the single-instance claim with real locks, sockets and folders under a temporary
 * directory. Both launches mostly run in this one process, which works because each claim opens
 * the lock file anew. Received collects what the listener thread reports and lets the test wait
 * for it, while raw_client and hand-made sockets play the peers that hand_over would not imitate:
 * malformed, silent, trickling or of another user. In each test Received is declared before the
 * claim, so that it outlives the listener thread that writes to it.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/testing/temp_dir.h"

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;
using platform::testing::TempDir;

// What the first instance's handler was given, waited on by the test.
class Received {
 public:
  HandoverHandler handler() {
    // The handler keeps a pointer to this object, which must therefore stay in place until the
    // listener is gone.
    return [this](std::expected<Handover, std::string> got) {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(got));
      changed_.notify_all();
    };
  }
  std::vector<std::expected<Handover, std::string>> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // After 10 s it gives up and returns what there is, so callers check the size before they
    // index. The wait is well above kPeerTimeout, since some tests wait for a peer to time out.
    changed_.wait_for(lock, 10s, [&] { return items_.size() >= count; });
    return items_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::expected<Handover, std::string>> items_;
};

// A raw client of the socket: connects and sends `bytes`; returns what it
// read back before the end of the stream.
std::string raw_client(const std::filesystem::path& socket, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // A text of its own, so that a failed connect is not mistaken for a refusal, which reads as an
    // empty answer.
    return "connect failed";
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // A listener that refuses early closes while bytes are still being sent; that is no failure
    // here, and the answer is read all the same.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char c;
  while (::recv(fd, &c, 1, 0) == 1) answer += c;
  ::close(fd);
  return answer;
}

TEST(SingleInstance, HandoverRoundTripsThroughItsWireForm) {
  // The empty argument shows that two NULs in a row are kept apart, and the non-ASCII one that
  // bytes pass unchanged.
  const Handover handover{{"/opt/tavro", "tavro://x?a=1", "", "é"}, "/home/me"};
  EXPECT_EQ(decode_handover(encode_handover(handover)), handover);
  EXPECT_FALSE(decode_handover("no end").has_value());
  EXPECT_FALSE(decode_handover("").has_value());
}

TEST(SingleInstance, TheFirstClaimListensAndALaterOneHandsItsArgumentsOver) {
  TempDir dir;
  Received received;
  auto first = unix_socket_single_instance(dir / "app")({{"first"}, "/"}, received.handler());
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_NE(first->listener, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "app").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const Handover second_launch{{"/opt/tavro/tavro-desktop", "tavro://google-oauth-success"}, "/tmp"};
  // The second claim must not keep or call its handler; FAIL in it reports if it does.
  auto second = unix_socket_single_instance(dir / "app")(second_launch, [](auto) { FAIL() << "second listens"; });
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(second->listener, nullptr);
  // The item is already there: the second claim returned after its answer, and the answer is sent
  // after the handler has run.
  const auto got = received.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(got[0].has_value()) << got[0].error();
  EXPECT_EQ(*got[0], second_launch);
}

TEST(SingleInstance, ASocketLeftByAnEndedInstanceIsReplaced) {
  TempDir dir;
  Received received;
  {
    // Leaving this block destroys the listener, which removes the socket and frees the lock.
    // Otherwise the bind below would fail on the existing path, and the last claim would find the
    // lock taken.
    auto first = unix_socket_single_instance(dir / "app")({{"a"}, "/"}, received.handler());
    ASSERT_TRUE(first.has_value());
  }
  // A socket file without a listener, as a killed instance leaves it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (dir / "app/instance.sock").c_str());
  // bind makes the file, and closing the descriptor does not remove it. Nobody holds the lock, so
  // the next claim goes through become_first, which unlinks the file.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  auto again = unix_socket_single_instance(dir / "app")({{"b"}, "/"}, received.handler());
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_NE(again->listener, nullptr);
}

TEST(SingleInstance, AFolderOthersCanReachIsRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir / "open");
  ::chmod((dir / "open").c_str(), 0755);
  auto claim = unix_socket_single_instance(dir / "open")({{"a"}, "/"}, [](auto) {});
  ASSERT_FALSE(claim.has_value());
  // Group and others may read and enter: 0755 & 077 is 055, not 0. The folder is refused as it is,
  // not repaired.
  EXPECT_EQ(claim.error(), (dir / "open").string() + " is not a private folder of this user");
  // The link's target does not exist, yet mkdir still reports EEXIST for the link, and lstat then
  // finds no folder.
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "link");
  EXPECT_FALSE(unix_socket_single_instance(dir / "link")({{"a"}, "/"}, [](auto) {}).has_value());
}

TEST(SingleInstance, AnOverlongOrMalformedHandoverIsRefusedWithoutAnAnswer) {
  TempDir dir;
  Received received;
  auto first = unix_socket_single_instance(dir / "app")({{"a"}, "/"}, received.handler());
  ASSERT_TRUE(first.has_value());
  // raw_client returns after the listener has closed the connection, which follows the handler
  // call, so the three results come in the order of these lines. The third shows that refusals
  // leave the listener running.
  EXPECT_EQ(raw_client(dir / "app/instance.sock", std::string(kMaxHandoverBytes + 1, 'x')), "");
  EXPECT_EQ(raw_client(dir / "app/instance.sock", "no terminator"), "");
  EXPECT_EQ(raw_client(dir / "app/instance.sock", encode_handover({{"ok"}, "/"})), "1");
  const auto got = received.wait_for(3);
  ASSERT_EQ(got.size(), 3u);
  ASSERT_FALSE(got[0].has_value());
  EXPECT_EQ(got[0].error(), "refused a hand-over longer than 1048576 bytes");
  ASSERT_FALSE(got[1].has_value());
  ASSERT_TRUE(got[2].has_value());
  EXPECT_EQ(got[2]->args, std::vector<std::string>{"ok"});
}

TEST(SingleInstance, APeerOfAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  TempDir dir;
  Received received;
  auto first = unix_socket_single_instance(dir / "app")({{"a"}, "/"}, received.handler());
  ASSERT_TRUE(first.has_value());
  // Let the other user reach the socket, so that only the peer check stops it.
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((dir / "app").c_str(), 0711);
  ::chmod((dir / "app/instance.sock").c_str(), 0777);
  // fork copies just the calling thread. The child leaves by _exit, because the destructor of
  // `first` would join a thread that the child does not have and remove the parent's socket.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, since a process that has given up root may no longer change it. Exit
    // code 2 tells this failure from 1, an answer or a failed connect.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string answer = raw_client(dir / "app/instance.sock", encode_handover({{"evil"}, "/"}));
    ::_exit(answer == "" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the peer was answered";
  const auto got = received.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_FALSE(got[0].has_value());
  // Just the start is compared, as the child's pid follows.
  EXPECT_TRUE(got[0].error().starts_with("refused a hand-over from user id 65534")) << got[0].error();
}

TEST(SingleInstance, APeerThatSendsNothingIsGivenUpAndTheOneBehindItIsServedMeanwhile) {
  TempDir dir;
  Received received;
  auto first = unix_socket_single_instance(dir / "app")({{"a"}, "/"}, received.handler());
  ASSERT_TRUE(first.has_value());
  const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (dir / "app/instance.sock").c_str());
  // Connected before the second launch and left without a byte, so a listener serving one peer at
  // a time would be stuck on it.
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  auto second = unix_socket_single_instance(dir / "app")({{"next"}, "/"}, [](auto) {});
  ASSERT_TRUE(second.has_value()) << second.error();
  const auto got = received.wait_for(2);
  ::close(silent);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(got[0].has_value()) << got[0].error();
  // The later peer comes first in the list: it is served at once, while the silent one is reported
  // after about 2 s.
  EXPECT_EQ(got[0]->args, std::vector<std::string>{"next"});
  ASSERT_FALSE(got[1].has_value());
  EXPECT_EQ(got[1].error(), "the peer sent no complete hand-over in time");
}

TEST(SingleInstance, APeerThatTricklesIsGivenUpAtItsDeadlineAndALaunchBesideItIsServed) {
  TempDir dir;
  Received received;
  auto first = unix_socket_single_instance(dir / "app")({{"a"}, "/"}, received.handler());
  ASSERT_TRUE(first.has_value());
  // A same-user process that sends a byte now and then, each well within
  // kPeerTimeout of the one before, for far longer than kPeerTimeout.
  const int trickler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (dir / "app/instance.sock").c_str());
  ASSERT_EQ(::connect(trickler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const auto connected = std::chrono::steady_clock::now();
  // Sends every 1500 ms, 20 times, so about 30 s in all. A time-out that began again at each byte
  // would not end before that.
  std::thread trickle([trickler] {
    for (int i = 0; i < 20; ++i) {
      if (::send(trickler, "x", 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(kPeerTimeout * 3 / 4);
    }
  });
  const Handover launch{{"tavro-desktop", "tavro://google-oauth-success"}, "/home/me"};
  auto second = unix_socket_single_instance(dir / "app")(launch, [](auto) { FAIL() << "second listens"; });
  // EXPECT, not ASSERT: returning here would destroy a thread not yet joined, which ends the whole
  // program.
  EXPECT_TRUE(second.has_value()) << second.error();
  const auto got = received.wait_for(2);
  const auto given_up = std::chrono::steady_clock::now();
  ::shutdown(trickler, SHUT_RDWR);
  // The shutdown above makes the next send fail, so the join waits for one sleep of 1500 ms at
  // most.
  trickle.join();
  ::close(trickler);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(got[0].has_value()) << got[0].error();
  EXPECT_EQ(*got[0], launch);
  ASSERT_FALSE(got[1].has_value());
  EXPECT_EQ(got[1].error(), "the peer sent no complete hand-over in time");
  // The deadline falls 2 s after the accept; the bound of 4 s leaves room for a slow machine and
  // is still far below the 30 s of trickling.
  EXPECT_LT(given_up - connected, kPeerTimeout * 2) << "given up at its deadline, not at its last byte";
}

TEST(SingleInstance, ThisProcessHandsOverItsCommandLineAndFolder) {
  const Handover mine = this_process_handover();
  ASSERT_FALSE(mine.args.empty());
  // Ties the test to the name of its binary: it must end in platform_test.
  EXPECT_TRUE(mine.args[0].ends_with("platform_test")) << mine.args[0];
  EXPECT_EQ(mine.cwd, std::filesystem::current_path().string());
}

TEST(SingleInstance, TheFolderIsUnderTheRuntimeFolder) {
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  // Copied, because setenv may invalidate the text that getenv points to. `before` is used later
  // just to tell whether the variable was set.
  const std::string saved = before ? before : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(single_instance_dir("com.brantoric.tavrodesktop"), "/run/user/1000/com.brantoric.tavrodesktop");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(single_instance_dir("id"), "/tmp/id-" + std::to_string(::getuid()));
  if (before) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace tavro::platform
