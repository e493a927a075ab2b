/*
 * Decides by a non-blocking flock on instance.lock whether this launch runs or hands itself over.
 * The claim made by unix_socket_single_instance checks the folder, then goes to become_first when
 * the lock is free and to hand_over when it is held. become_first gives lock and socket to a
 * SocketListener, whose one thread polls, reads and decodes hand-overs and calls the handler.
 * hand_over sends the encoded launch, closes its sending side to mark the end, and waits for the
 * one-byte answer. The lock alone decides who is first; its holder replaces the socket file.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/xdg.h"
#include "platform/unique_fd.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int error) { return std::strerror(error); }

// Makes `dir` when missing and checks that only this user can reach it.
std::expected<void, std::string> private_folder(const fs::path& dir) {
  // mkdir makes just the last part of the path, so the parent has to exist. EEXIST is let through
  // because the checks below judge whatever is there.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), errno_text(errno)));
  struct stat st {};
  // lstat looks at a link itself, not at its target, so a link to a good folder fails S_ISDIR.
  // Mode 0755 fails too: 0755 & 077 is 055, while 0700 gives 0.
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(fmt::format("cannot read {}: {}", dir.string(), errno_text(errno)));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return std::unexpected(fmt::format("{} is not a private folder of this user", dir.string()));
  return {};
}

std::expected<sockaddr_un, std::string> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // `>=` keeps one byte for the closing NUL: with the 108 bytes Linux gives sun_path, 107
  // characters pass and 108 are refused.
  if (text.size() >= sizeof address.sun_path)
    return std::unexpected(fmt::format("the socket path {} is longer than a Unix socket takes", text));
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool wait_readable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (n < 0 && errno == EINTR) continue;
    // A hang-up or socket error also makes poll return 1, so true means that recv will not wait,
    // not that a byte has come.
    return n > 0;
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns a
    // closed peer into an EPIPE error instead of a SIGPIPE.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The credential check of a peer just accepted: the error when it is not of
// this user.
std::expected<void, std::string> check_peer(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel records these ids when the peer connects; they do not come from the bytes it sends.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    return std::unexpected("cannot read the peer's credentials: " + errno_text(errno));
  if (peer.uid != ::getuid())
    return std::unexpected(fmt::format("refused a hand-over from user id {} (pid {})", peer.uid, peer.pid));
  return {};
}

using Clock = std::chrono::steady_clock;

// One peer whose hand-over is arriving.
struct PendingPeer {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string bytes;
};

// Takes what `peer` has sent: none while its hand-over goes on, else its
// end: the hand-over, or why it is refused.
std::optional<std::expected<Handover, std::string>> read_some(PendingPeer& peer) {
  // Reads until the socket is empty; MSG_DONTWAIT keeps a slow peer from blocking the thread that
  // serves the others.
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(peer.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
    if (n < 0) return std::unexpected("reading a hand-over failed: " + errno_text(errno));
    // The wire form has no length, so the end of the stream marks its end: a peer that keeps its
    // sending side open stays pending until its deadline.
    if (n == 0) return decode_handover(peer.bytes);
    // Checked before the append, so the buffer stays within the limit: 1048576 bytes in total
    // pass, one more is refused.
    if (peer.bytes.size() + static_cast<std::size_t>(n) > kMaxHandoverBytes)
      return std::unexpected(fmt::format("refused a hand-over longer than {} bytes", kMaxHandoverBytes));
    peer.bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// The poll time-out until the first of the peers' deadlines; -1 without one.
int poll_timeout(const std::vector<PendingPeer>& peers, Clock::time_point now) {
  if (peers.empty()) return -1;
  auto first = peers.front().deadline;
  for (const auto& peer : peers) first = std::min(first, peer.deadline);
  // A passed deadline gives 0, so poll returns at once and listen() drops the peer; 1.2 ms left
  // gives 2.
  if (first <= now) return 0;
  // Rounded up, so the poll does not wake just before the deadline.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(first - now).count());
}

// Owns the lock, the socket and the thread of the first instance. The thread starts in the
// constructor body, once the members it reads are set, and works through `this` until the
// destructor has joined it.
class SocketListener : public InstanceListener {
 public:
  SocketListener(UniqueFd lock, UniqueFd socket, fs::path socket_path, HandoverHandler handler)
      : lock_(std::move(lock)), socket_(std::move(socket)), socket_path_(std::move(socket_path)),
        handler_(std::move(handler)) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) == 0) {
      wake_read_ = UniqueFd(pipe_fds[0]);
      wake_write_ = UniqueFd(pipe_fds[1]);
    }
    thread_ = std::thread([this] { listen(); });
  }
  ~SocketListener() override {
    // The byte makes poll in listen() return, even while it waits without a time-out.
    if (wake_write_) (void)!::write(wake_write_.get(), "x", 1);
    // After the join the handler can no longer run. The socket file is then removed while lock_ is
    // still held; once the lock is free, the path could already belong to a new first instance.
    thread_.join();
    ::unlink(socket_path_.c_str());
  }

 private:
  // One thread serves every peer: the listener, the wake-up and the peers
  // are polled together, and each peer is given up at its own deadline.
  void listen() {
    std::vector<PendingPeer> peers;
    for (;;) {
      // Past kMostPeers, later peers wait in the socket's queue.
      const bool accepting = peers.size() < kMostPeers;
      // poll skips a negative fd, so slot 1 stays in place when no peer is accepted, and peer i is
      // at fds[i + 2] either way.
      std::vector<pollfd> fds = {{wake_read_.get(), POLLIN, 0}, {accepting ? socket_.get() : -1, POLLIN, 0}};
      for (const auto& peer : peers) fds.push_back({peer.fd.get(), POLLIN, 0});
      const int n = ::poll(fds.data(), fds.size(), poll_timeout(peers, Clock::now()));
      if (n < 0 && errno == EINTR) continue;
      // Stopping comes before any reading: hand-overs still arriving are dropped without a call to
      // the handler.
      if (n < 0 || (fds[0].revents & POLLIN)) return;
      // Read first, then look at the deadlines, so a peer whose last bytes
      // came just before its deadline is still taken.
      for (std::size_t i = peers.size(); i-- > 0;) {
        // Going from the back, an erase moves just the peers already looked at, so i + 2 still
        // fits the rest. POLLHUP counts too, since the end of the stream completes a hand-over.
        if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (auto ended = read_some(peers[i])) {
          finish(peers[i], std::move(*ended));
          peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      const auto now = Clock::now();
      for (std::size_t i = peers.size(); i-- > 0;) {
        if (peers[i].deadline > now) continue;
        handler_(std::unexpected(std::string("the peer sent no complete hand-over in time")));
        peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
      }
      // Accepting last keeps peers and fds in step in the loops above; the new peer is polled from
      // the next pass on. One is accepted per pass, and poll reports the socket again while more
      // wait.
      if (accepting && (fds[1].revents & POLLIN)) {
        UniqueFd peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer) continue;
        if (auto mine = check_peer(peer.get()); !mine) {
          handler_(std::unexpected(mine.error()));
          continue;
        }
        peers.push_back(PendingPeer{std::move(peer), now + kPeerTimeout, {}});
      }
    }
  }

  // Hands the hand-over, or its refusal, to the handler; answers one taken.
  void finish(PendingPeer& peer, std::expected<Handover, std::string> handover) {
    // The handler runs before the answer is sent, so a later launch that gets its byte knows the
    // handler has returned.
    const bool taken = handover.has_value();
    handler_(std::move(handover));
    // One byte always fits the socket's buffer: the answer never waits.
    if (taken) (void)!::send(peer.fd.get(), "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // Members are destroyed in reverse order, so the lock, declared first, goes last.
  UniqueFd lock_;
  UniqueFd socket_;
  fs::path socket_path_;
  // Runs on thread_, so a slow handler delays the other peers, and it must not destroy this
  // listener: the thread would join itself.
  HandoverHandler handler_;
  UniqueFd wake_read_, wake_write_;
  std::thread thread_;
};

std::expected<InstanceClaim, std::string> become_first(UniqueFd lock, const fs::path& socket_path, HandoverHandler handler) {
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  // Holding the lock, any socket file left is from an instance that ended.
  ::unlink(socket_path.c_str());
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected("cannot create the single-instance socket: " + errno_text(errno));
  // bind fails on a path that exists, hence the unlink above. A launch that connects between bind
  // and listen gets ECONNREFUSED and tries again in hand_over.
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return std::unexpected(fmt::format("cannot bind {}: {}", socket_path.string(), errno_text(errno)));
  if (::listen(socket.get(), 8) != 0) return std::unexpected("cannot listen on the single-instance socket: " + errno_text(errno));
  InstanceClaim claim;
  claim.listener = std::make_unique<SocketListener>(std::move(lock), std::move(socket), socket_path, std::move(handler));
  return claim;
}

std::expected<InstanceClaim, std::string> hand_over(const fs::path& socket_path, const Handover& mine) {
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  // The first instance may hold the lock a moment before it listens.
  const auto deadline = std::chrono::steady_clock::now() + kPeerTimeout;
  UniqueFd socket;
  for (;;) {
    // Each try takes a new socket, because POSIX leaves the state of a socket unspecified after a
    // failed connect.
    socket = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return std::unexpected("cannot create a socket: " + errno_text(errno));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) break;
    const int error = errno;
    // ENOENT is met before the first instance binds, ECONNREFUSED before it listens. With 10 ms
    // between tries, kPeerTimeout allows at most about 200.
    if ((error != ENOENT && error != ECONNREFUSED && error != EAGAIN) || std::chrono::steady_clock::now() >= deadline)
      return std::unexpected(fmt::format("cannot reach the running instance: {}", errno_text(error)));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Closing just the sending side gives the reader its end of stream and leaves the way open for
  // the answer.
  if (!write_all(socket.get(), encode_handover(mine)) || ::shutdown(socket.get(), SHUT_WR) != 0)
    return std::unexpected("cannot hand the arguments over: " + errno_text(errno));
  char answer = 0;
  // A refusal shows as a closed connection: recv then returns 0 or fails, and the launch gets an
  // error instead of a claim.
  if (!wait_readable(socket.get(), kAnswerTimeout) || ::recv(socket.get(), &answer, 1, 0) != 1 || answer != '1')
    return std::unexpected(std::string("the running instance did not take the hand-over"));
  return InstanceClaim{};
}

}  // namespace

// Folder /tmp with the arguments `a` and an empty one becomes 8 bytes: /tmp NUL a NUL NUL. A NUL
// inside a text would split it in two on decoding.
std::string encode_handover(const Handover& handover) {
  std::string bytes = handover.cwd;
  bytes.push_back('\0');
  for (const auto& arg : handover.args) {
    bytes += arg;
    bytes.push_back('\0');
  }
  return bytes;
}

std::expected<Handover, std::string> decode_handover(std::string_view bytes) {
  // With a NUL at the end, each find below succeeds. Without it, `end` would be npos, end + 1
  // would wrap to 0 and the loop would not end.
  if (bytes.empty() || bytes.back() != '\0') return std::unexpected(std::string("the hand-over is not NUL-ended texts"));
  Handover handover;
  bool first = true;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    std::string text(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
    if (first)
      handover.cwd = std::move(text);
    else
      handover.args.push_back(std::move(text));
    first = false;
  }
  return handover;
}

ClaimSingleInstance unix_socket_single_instance(fs::path dir) {
  return [dir = std::move(dir)](const Handover& mine, HandoverHandler handler) -> std::expected<InstanceClaim, std::string> {
    if (auto ok = private_folder(dir); !ok) return std::unexpected(ok.error());
    const fs::path lock_path = dir / "instance.lock";
    // O_CLOEXEC matters for the lock: a program started from here would otherwise keep the
    // descriptor, and with it the flock, after this process ended.
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return std::unexpected(fmt::format("cannot open {}: {}", lock_path.string(), errno_text(errno)));
    const fs::path socket_path = dir / "instance.sock";
    // A flock belongs to one open of the file, so a second claim within the same process also
    // finds it taken.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return become_first(std::move(lock), socket_path, std::move(handler));
    if (errno != EWOULDBLOCK) return std::unexpected(fmt::format("cannot lock {}: {}", lock_path.string(), errno_text(errno)));
    return hand_over(socket_path, mine);
  };
}

fs::path single_instance_dir(std::string_view id) {
  if (auto runtime = base::xdg_runtime_dir()) return *runtime / id;
  return fs::path("/tmp") / fmt::format("{}-{}", id, ::getuid());
}

Handover this_process_handover() {
  Handover handover;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    // A last text without a NUL is still taken. Empty arguments are kept: a NUL NUL b NUL gives
    // `a`, an empty text and `b`.
    if (end == std::string::npos) end = bytes.size();
    handover.args.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  std::error_code error;
  // On failure this overload gives an empty path instead of throwing, so cwd is then empty.
  handover.cwd = fs::current_path(error).string();
  return handover;
}

}  // namespace tavro::platform
