// The media server over a real loopback socket, read by a plain blocking
// client, and the reading of request heads on texts alone.
#include "shell/media_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <random>

#include "platform/testing/eventually.h"
#include "platform/testing/temp_dir.h"
#include "shell/asset_protocol.h"
#include "shell/asset_scope_world.h"
#include "shell/media_http.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavro::platform::testing::eventually;
using tavro::platform::testing::write_text;

// One blocking client connection; every wait is bounded, so a server that
// does not answer fails the test instead of holding it.
class Client {
 public:
  // A failed connect is kept in connected_ rather than reported here, because some tests expect
  // the connection to be refused.
  explicit Client(std::uint16_t port, const char* address = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  void send(std::string_view text) const {
    // One ::send may take only part of the text, so the loop drops what was taken and offers the
    // rest again.
    while (!text.empty()) {
      // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return;
      // without it SIGPIPE would end the whole test program.
      const ssize_t n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
      // An error just stops the sending. The caller learns of it from the answer that does not
      // come.
      if (n <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Up to `most` bytes, or nothing when none came within `wait`; an empty
  // text when the server closed.
  std::optional<std::string> read_some(std::size_t most = 64 * 1024, std::chrono::milliseconds wait = 5s) {
    // Bytes that answer() read past the end of its own answer come out first, before the socket is
    // asked. Otherwise the second of two pipelined answers would lose its beginning.
    if (!buffered_.empty()) {
      std::string out = buffered_.substr(0, most);
      buffered_.erase(0, out.size());
      return out;
    }
    // The poll bounds the wait, so the recv below finds data, an end of stream or an error ready
    // and does not block. A timeout gives nullopt, which callers must keep apart from the empty
    // text.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
    std::string out(most, '\0');
    const ssize_t n = ::recv(fd_, out.data(), out.size(), 0);
    // An orderly close (0) and a failed read such as a reset (-1) both become the empty text, so
    // either counts as closed.
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
  }
  // Whether the server closed the connection within `wait`, whatever it
  // still sent before.
  bool closed_within(std::chrono::milliseconds wait) {
    // Reads in slices of at most 50 ms and throws the bytes away until the empty text shows the
    // close. A slice without data gives nullopt and the loop goes on. A second call after the
    // close gives true again.
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
      auto got = read_some(64 * 1024, 50ms);
      if (got && got->empty()) return true;
    }
    return false;
  }

  // `head` holds the status line and the header lines, each with its CRLF, but not the blank line.
  // header() relies on that CRLF to find the end of the last value.
  struct Answer {
    int status = 0;
    std::string head;
    std::string body;
    std::string header(std::string_view name) const {
      // The leading CRLF ties the name to the start of a line, so "Length" does not match inside
      // "Content-Length". The match is exact in case and expects one space after the colon. A
      // missing header gives the empty text, which is how the cases below write "no
      // Content-Range".
      const std::string key = "\r\n" + std::string(name) + ": ";
      const auto at = head.find(key);
      if (at == std::string::npos) return {};
      const auto from = at + key.size();
      return head.substr(from, head.find("\r\n", from) - from);
    }
  };
  // One whole answer: its head, then as many body bytes as Content-Length
  // says (none for `head_only`). Status 0 when it did not come whole.
  Answer answer(bool head_only = false) {
    Answer a;
    std::string got;
    std::size_t end;
    // The blank line may arrive split over two reads, so the whole text gathered so far is
    // searched again after each one.
    while ((end = got.find("\r\n\r\n")) == std::string::npos) {
      auto more = read_some();
      if (!more || more->empty()) return {};
      got += *more;
    }
    // `end` is where the CRLF CRLF starts: two more bytes keep the last header's own CRLF, four
    // skip the blank line as well.
    a.head = got.substr(0, end + 2);
    got.erase(0, end + 4);
    std::uint64_t length = 0;
    const std::string text = a.header("Content-Length");
    // Without a Content-Length the text is empty, from_chars leaves `length` at 0, and the answer
    // has no body.
    std::from_chars(text.data(), text.data() + text.size(), length);
    // An answer to HEAD announces the length that GET would have but sends no body; waiting for
    // those bytes would end in a timeout.
    if (head_only) length = 0;
    while (got.size() < length) {
      auto more = read_some();
      if (!more || more->empty()) return {};
      got += *more;
    }
    a.body = got.substr(0, length);
    // What follows the body belongs to the next answer on this connection and is kept for
    // read_some.
    buffered_ = got.substr(length);
    // The three digits stand after the version and a space: in "HTTP/1.1 206" they are the
    // characters 9 to 11.
    std::from_chars(a.head.data() + 9, a.head.data() + 12, a.status);
    return a;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffered_;
};

// Adds a running server to the inherited scope_ and tmp_. A test calls start() before target() or
// request(), since both read server_.
class MediaServerTest : public testing::AssetScopeWorld {
 protected:
  void start(MediaServer::Limits limits = {}) {
    auto started = MediaServer::start(*scope_, limits);
    ASSERT_TRUE(started.has_value()) << started.error();
    server_ = std::move(*started);
  }
  // The path part of a file's media URL, as the page builds it.
  std::string target(const fs::path& file, std::string_view base_path = {}) const {
    const std::string base = server_->base();
    const std::string encoded = asset_url(file).substr(kAssetUrlPrefix.size());
    return std::string(base_path.empty() ? base.substr(base.find('/', 7)) : base_path) + encoded;
  }
  std::string request(std::string_view method, std::string_view path, std::string_view extra = {}) const {
    // `extra` is whole header lines, each with its own CRLF; the last CRLF here is the blank line
    // that ends the head.
    return std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
           std::to_string(server_->port()) + "\r\n" + std::string(extra) + "\r\n";
  }
  // A file of `size` bytes that takes no room on the disk.
  static void sparse_file(const fs::path& path, std::uint64_t size) {
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, size);
  }
  static std::string bytes(std::size_t n) {
    std::string out(n, '\0');
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& c : out) c = static_cast<char>(random());
    return out;
  }

  // The server must go before the scope it refers to. As a member of the derived class it is
  // destroyed before the inherited scope_.
  std::unique_ptr<MediaServer> server_;
};

TEST_F(MediaServerTest, ListensOnLoopbackAloneUnderASecretBase) {
  start();
  EXPECT_EQ(server_->origin(), "http://127.0.0.1:" + std::to_string(server_->port()));
  const std::string secret = server_->base().substr(server_->origin().size() + 1);
  // 128 bits are 32 hex digits; the closing slash makes 33.
  ASSERT_EQ(secret.size(), 33u) << server_->base();
  EXPECT_EQ(secret.back(), '/');
  EXPECT_TRUE(secret.substr(0, 32).find_first_not_of("0123456789abcdef") == std::string::npos) << secret;
  auto other = MediaServer::start(*scope_);
  ASSERT_TRUE(other.has_value());
  // Only the parts after the origin are compared: two running servers have different ports, so
  // their whole bases would differ even with equal secrets.
  EXPECT_NE((*other)->base().substr((*other)->origin().size()), server_->base().substr(server_->origin().size()))
      << "every server draws its own secret";
  // Another loopback address of this machine reaches a listener bound to
  // every address, but not one bound to 127.0.0.1.
  EXPECT_TRUE(Client(server_->port()).connected());
  EXPECT_FALSE(Client(server_->port(), "127.0.0.2").connected());
}

TEST_F(MediaServerTest, ServesTheWholeFileAndRangesInPiecesOverOneConnection) {
  // With pieces of 4096 bytes the file of 307217 bytes takes at least 76 of them, 75 full ones and
  // a last one of 17 bytes. The joins between pieces are thereby tested too.
  start({.piece = 4096});
  const std::string content = bytes(300 * 1024 + 17);
  // The space and the non-ASCII letters make the name one that has to survive the URL encoding and
  // decoding.
  const fs::path file = tmp_ / "data" / "audio" / "录音 1.wav";
  write_text(file, content);
  const std::string size = std::to_string(content.size());
  struct Case {
    std::string_view method;
    std::string range;  // the Range header's value; empty: none
    int status;
    std::string content_range;
    std::size_t length;  // Content-Length
    std::string body;
  };
  const std::size_t n = content.size();
  const std::string last = std::to_string(n - 1);
  // Both ends of a range are included, so 10-19 is 10 bytes. With 307217 bytes the last offset is
  // 307216 and "-5" means 307212-307216. An end past the file is cut to the last byte, while a
  // start at the size itself gets 416. Two ranges in one header are answered with the whole file
  // and 200.
  const Case cases[] = {
      {"GET", "", 200, "", n, content},
      {"GET", "bytes=0-", 206, "bytes 0-" + last + "/" + size, n, content},
      {"GET", "bytes=10-19", 206, "bytes 10-19/" + size, 10, content.substr(10, 10)},
      {"GET", "bytes=100000-", 206, "bytes 100000-" + last + "/" + size, n - 100000, content.substr(100000)},
      {"GET", "bytes=-5", 206, "bytes " + std::to_string(n - 5) + "-" + last + "/" + size, 5, content.substr(n - 5)},
      {"GET", "bytes=0-99999999", 206, "bytes 0-" + last + "/" + size, n, content},
      {"GET", "bytes=" + size + "-", 416, "bytes */" + size, 21, "range not satisfiable"},
      {"GET", "bytes=0-1,5-6", 200, "", n, content},
      {"HEAD", "", 200, "", n, ""},
      {"HEAD", "bytes=10-19", 206, "bytes 10-19/" + size, 10, ""},
  };
  // All cases share one connection, so an answer with more or fewer bytes than it announced would
  // also upset the case after it.
  Client client(server_->port());
  for (const auto& c : cases) {
    const std::string shown = std::string(c.method) + " " + c.range;
    client.send(request(c.method, target(file), c.range.empty() ? "" : "Range: " + c.range + "\r\n"));
    const auto answer = client.answer(c.method == "HEAD");
    ASSERT_EQ(answer.status, c.status) << shown << "\n" << answer.head;
    EXPECT_EQ(answer.header("Content-Range"), c.content_range) << shown;
    EXPECT_EQ(answer.header("Content-Length"), std::to_string(c.length)) << shown;
    EXPECT_EQ(answer.header("Accept-Ranges"), "bytes") << shown;
    EXPECT_EQ(answer.header("Content-Type"), c.status == 416 ? "text/plain; charset=utf-8" : "audio/wav") << shown;
    // The comparison is wrapped in EXPECT_TRUE so that a failure prints the size and not 300 KiB
    // of binary.
    EXPECT_TRUE(answer.body == c.body) << shown << ": " << answer.body.size() << " bytes";
  }
  // Two requests sent at once are answered in order.
  client.send(request("GET", target(file), "Range: bytes=0-3\r\n") + request("GET", target(file), "Range: bytes=4-7\r\n"));
  // This call may already have read part of the second answer; buffered_ hands that to the next
  // call.
  EXPECT_EQ(client.answer().body, content.substr(0, 4));
  EXPECT_EQ(client.answer().body, content.substr(4, 4));
  // "Connection: close" ends it after the answer.
  client.send(request("GET", target(file), "Range: bytes=0-0\r\nConnection: close\r\n"));
  EXPECT_EQ(client.answer().status, 206);
  EXPECT_TRUE(client.closed_within(2s));
}

TEST_F(MediaServerTest, RefusesEverythingItDoesNotServeAlike) {
  start();
  write_text(tmp_ / "data" / "audio" / "a.wav", "RIFF");
  write_text(tmp_ / "outside" / "secret.wav", "no");
  fs::create_symlink(tmp_ / "outside" / "secret.wav", tmp_ / "data" / "audio" / "link.wav");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A server
  // that waited for one would leave the client without an answer.
  ASSERT_EQ(::mkfifo((tmp_ / "data" / "audio" / "fifo.wav").c_str(), 0600), 0);
  const std::string inside = target(tmp_ / "data" / "audio" / "a.wav");
  // `inside` is "/<secret>/<encoded path>". The search from 1 skips the leading slash and finds
  // the one after the secret, so `encoded` keeps a slash in front.
  const std::string encoded = inside.substr(inside.find('/', 1));
  const std::string secret = inside.substr(1, 32);
  std::string wrong = secret;
  // Changes only the last digit, and to another hex digit, so the wrong secret has the right
  // length and alphabet.
  wrong[31] = wrong[31] == '0' ? '1' : '0';
  struct Case {
    std::string name;
    std::string request;
  };
  // Each case must get the same status, text and length, so the answer does not tell a missing
  // file from a forbidden one. The last two carry a good target and are refused for their Host
  // header alone. A name ending in "head" marks a HEAD request for the loop below.
  const Case refused[] = {
      {"outside the scope", request("GET", target(tmp_ / "outside" / "secret.wav"))},
      {"a link to outside", request("GET", target(tmp_ / "data" / "audio" / "link.wav"))},
      {"through ..", request("GET", target(tmp_ / "data" / "audio" / ".." / ".." / "outside" / "secret.wav"))},
      {"a missing file", request("GET", target(tmp_ / "data" / "audio" / "missing.wav"))},
      {"a folder", request("GET", target(tmp_ / "data" / "audio"))},
      {"a FIFO", request("GET", target(tmp_ / "data" / "audio" / "fifo.wav"))},
      {"a FIFO's head", request("HEAD", target(tmp_ / "data" / "audio" / "fifo.wav"))},
      {"no secret", request("GET", encoded)},
      {"a wrong secret", request("GET", "/" + wrong + encoded)},
      {"a shorter secret", request("GET", "/" + secret.substr(0, 31) + encoded)},
      {"the secret alone", request("GET", "/" + secret + "/")},
      {"the secret without a slash", request("GET", "/" + secret)},
      {"a relative path", request("GET", "/" + secret + "/relative%2Fa.wav")},
      {"another host", "GET " + inside + " HTTP/1.1\r\nHost: rebound.example:" + std::to_string(server_->port()) + "\r\n\r\n"},
      {"no host", "GET " + inside + " HTTP/1.1\r\n\r\n"},
  };
  // One connection takes all the refusals: a refusal does not end it, unlike the 400 answers
  // further down.
  Client client(server_->port());
  for (const auto& c : refused) {
    client.send(c.request);
    const auto answer = client.answer(c.name.ends_with("head"));
    EXPECT_EQ(answer.status, kRefusedStatus) << c.name;
    if (!c.name.ends_with("head")) {
      EXPECT_EQ(answer.body, kRefusedText) << c.name;
    }
    EXPECT_EQ(answer.header("Content-Length"), std::to_string(kRefusedText.size())) << c.name;
  }
  // The same connection still serves what is in the scope.
  client.send(request("GET", inside));
  EXPECT_EQ(client.answer().body, "RIFF");

  struct Bad {
    std::string name;
    std::string request;
    int status;
  };
  // Two Range headers are a bad request, whereas one header naming two ranges is served whole in
  // the test above. In "a body" the four bytes after the head could otherwise be taken for the
  // start of the next request. The filler of "a head too long" is by itself as long as the limit,
  // so the head exceeds it.
  const Bad bad[] = {
      {"another method", request("POST", inside), 405},
      {"no HTTP version", "GET " + inside + "\r\n\r\n", 400},
      {"a body", request("GET", inside, "Content-Length: 4\r\n") + "RIFF", 400},
      {"a chunked body", request("GET", inside, "Transfer-Encoding: chunked\r\n"), 400},
      {"two ranges headers", request("GET", inside, "Range: bytes=0-1\r\nRange: bytes=2-3\r\n"), 400},
      {"a head too long", request("GET", inside, "X-Long: " + std::string(kLongestMediaHead, 'x') + "\r\n"), 400},
  };
  for (const auto& c : bad) {
    // A fresh connection for each case, because a 400 closes the one it was sent on.
    Client one(server_->port());
    one.send(c.request);
    EXPECT_EQ(one.answer().status, c.status) << c.name;
    if (c.status == 400) {
      EXPECT_TRUE(one.closed_within(2s)) << c.name;
    }
  }
}

// What the server serves while a folder on the way turns into a link to
// outside and back holds the inside bytes, never the outside ones.
TEST_F(MediaServerTest, AFolderSwappedForALinkDuringRequestsServesNoOutsideByte) {
  start();
  Client client(server_->port());
  expect_no_outside_byte_while_swapped(2000, [&](const fs::path& file) -> std::optional<std::string> {
    client.send(request("GET", target(file)));
    const auto answer = client.answer();
    EXPECT_NE(answer.status, 0) << "an answer came whole";
    // A refusal is a good outcome while the folder is a link, so only the bodies of 200 answers
    // are handed back for checking.
    if (answer.status != 200) return std::nullopt;
    return answer.body;
  });
}

TEST_F(MediaServerTest, BoundsItsConnectionsAndClosesIdlePeers) {
  // Waits of 400 ms in place of the default 15 s and 60 s let both limits run out within the
  // test's own bounds.
  start({.most_connections = 4, .request_wait = 400ms, .send_wait = 400ms, .piece = 4096});
  const fs::path file = tmp_ / "data" / "audio" / "a.wav";
  write_text(file, "RIFF");
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<Client>(server_->port()));
    // The kernel completes a connect from the listen queue before the server accepts it, so all 40
    // succeed although only four may stay open.
    ASSERT_TRUE(idle.back()->connected());
  }
  ASSERT_TRUE(eventually([&] { return server_->open_connections() == 4; }, 5s)) << server_->open_connections();
  // A peer with a request takes the place of one that waits for nothing.
  Client asking(server_->port());
  asking.send(request("GET", target(file)));
  EXPECT_EQ(asking.answer().body, "RIFF");
  EXPECT_LE(server_->open_connections(), 4u);
  // Every one that sent nothing, and one that trickles a head, is closed
  // after the wait for a request; the one that asked as well, after its answer.
  Client trickling(server_->port());
  const auto start = std::chrono::steady_clock::now();
  // closed_within both spaces the bytes about 100 ms apart and ends the loop once the server has
  // closed. Up to eight bytes "G" never make a whole head, so the connection stays one that waits
  // for a request.
  for (int i = 0; i < 8 && !trickling.closed_within(100ms); ++i) trickling.send("G");
  EXPECT_TRUE(trickling.closed_within(1s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  for (auto& c : idle) EXPECT_TRUE(c->closed_within(2s));
  EXPECT_TRUE(asking.closed_within(2s));
  EXPECT_TRUE(eventually([&] { return server_->open_connections() == 0; }, 5s));

  // A peer that takes no byte of a long answer is closed after the send wait.
  const fs::path big = tmp_ / "data" / "audio" / "big.wav";
  // 256 MiB is far more than the socket buffers hold, so the server cannot finish while the client
  // reads nothing.
  sparse_file(big, 256 << 20);
  Client stuck(server_->port());
  stuck.send(request("GET", target(big)));
  ASSERT_TRUE(eventually([&] { return server_->open_connections() == 1; }, 2s));
  EXPECT_TRUE(eventually([&] { return server_->open_connections() == 0; }, 5s));
}

// The answer is read from the descriptor as the peer takes it: a file cut
// short while it is sent ends the connection short of the length announced.
TEST_F(MediaServerTest, StreamsFromTheDescriptorAPieceAtATime) {
  // The sizes keep the stages apart: at least 1 MiB is read of 512 MiB announced, then the file is
  // cut to 2 MiB while the answer is still under way.
  start({.piece = 64 * 1024});
  const fs::path file = tmp_ / "data" / "audio" / "long.wav";
  const std::uint64_t announced = 512ull << 20;
  sparse_file(file, announced);
  Client client(server_->port());
  client.send(request("GET", target(file)));
  std::uint64_t got = 0;
  while (got < 1 << 20) {
    auto more = client.read_some();
    ASSERT_TRUE(more && !more->empty());
    got += more->size();
  }
  ASSERT_EQ(::truncate(file.c_str(), 2 << 20), 0);
  // Reads on until the server closes (empty text) or nothing comes for 5 s (nullopt).
  for (std::optional<std::string> more; (more = client.read_some()) && !more->empty();) got += more->size();
  // The total may pass 2 MiB, since the server can be ahead of the client when the cut comes. The
  // bound leaves room for that and is still an eighth of the announced length.
  EXPECT_LT(got, 64ull << 20) << "what was sent after the cut";
  EXPECT_TRUE(eventually([&] { return server_->open_connections() == 0; }, 5s));
}

TEST_F(MediaServerTest, StopsWithConnectionsOpenAndAnswersInFlight) {
  start({.piece = 4096});
  const fs::path file = tmp_ / "data" / "audio" / "long.wav";
  sparse_file(file, 64 << 20);
  // Copied now, because server_ is null after the reset and the last check still needs the port.
  const std::uint16_t port = server_->port();
  Client idle(port), busy(port);
  busy.send(request("GET", target(file)));
  // The first bytes prove that the answer has begun. At most 64 KiB of 64 MiB are taken here, so
  // it is still unfinished when the server is destroyed.
  ASSERT_TRUE(busy.read_some().has_value());
  server_.reset();
  EXPECT_TRUE(idle.closed_within(2s));
  EXPECT_TRUE(busy.closed_within(2s));
  EXPECT_FALSE(Client(port).connected()) << "the listener is closed";
}

TEST(MediaHttp, ReadsRequestHeadsItTakes) {
  // The defaults serve the refused heads, for which only `taken` is checked.
  struct Case {
    std::string_view head;
    bool taken;
    MediaRequest::Method method = MediaRequest::Method::other;
    bool keep_alive = false;
    std::optional<std::string> range = std::nullopt;
  };
  using M = MediaRequest::Method;
  // Header names and the "close" token match in any case, and blanks around a value are dropped.
  // HTTP/1.0 does not keep the connection. An unknown but well-formed method is still read, as
  // `other`, which lets the server answer 405 instead of 400. A Content-Length of 0 is taken since
  // it announces no body; any Transfer-Encoding is refused, even "identity".
  const Case cases[] = {
      {"GET /s/x HTTP/1.1\r\nHost: h\r\n\r\n", true, M::get, true},
      {"HEAD /s/x HTTP/1.1\r\nhost: h\r\nRANGE:  bytes=0-1 \r\n\r\n", true, M::head, true, "bytes=0-1"},
      {"GET /s/x HTTP/1.0\r\n\r\n", true, M::get, false},
      {"GET /s/x HTTP/1.1\r\nConnection: keep-alive, Close\r\n\r\n", true, M::get, false},
      {"GET /s/x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", true, M::get, true},
      {"DELETE /s/x HTTP/1.1\r\n\r\n", true, M::other, true},
      {"GET /s/x HTTP/2\r\n\r\n", false},
      {"GET  /s/x HTTP/1.1\r\n\r\n", false},
      {"GET s/x HTTP/1.1\r\n\r\n", false},
      {"GET /s/\x01x HTTP/1.1\r\n\r\n", false},
      {"G(T /s/x HTTP/1.1\r\n\r\n", false},
      {"GET /s/x HTTP/1.1\r\nHost h\r\n\r\n", false},
      {"GET /s/x HTTP/1.1\r\n: h\r\n\r\n", false},
      {"GET /s/x HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n", false},
      {"GET /s/x HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", false},
      {"GET /s/x HTTP/1.1\r\nX: a\rb\r\n\r\n", false},
      {"GET /s/x HTTP/1.1\r\nContent-Length: 5\r\n\r\n", false},
      {"GET /s/x HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n", false},
      {"GET /s/x HTTP/1.1\r\n", false},
  };
  for (const auto& c : cases) {
    const auto r = read_media_request(c.head);
    ASSERT_EQ(r.has_value(), c.taken) << c.head;
    if (!r) continue;
    EXPECT_EQ(r->method, c.method) << c.head;
    EXPECT_EQ(r->keep_alive, c.keep_alive) << c.head;
    EXPECT_EQ(r->range, c.range) << c.head;
    EXPECT_EQ(r->target, "/s/x") << c.head;
  }
  // "GET / HTTP/1.1" is 14 characters and the two CRLFs make 18. The "GET" after them starts the
  // next request and is not counted.
  EXPECT_EQ(media_head_length("GET / HTTP/1.1\r\n\r\nGET"), 18u);
  EXPECT_EQ(media_head_length("GET / HTTP/1.1\r\n"), std::nullopt);
}

}  // namespace
}  // namespace shell
