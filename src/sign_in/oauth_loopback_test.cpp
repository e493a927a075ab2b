// The sign-in listener against raw sockets on 127.0.0.1.
#include "sign_in/oauth_loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "json/parse.h"
#include "shell/test_shell.h"
#include "sign_in/login_success_page.h"
#include "sign_in/oauth_loopback_task.h"
#include "tests/support/log_capture.h"

namespace tavro::sign_in {
namespace {

using namespace std::chrono_literals;

// A blocking client socket on 127.0.0.1.
class RawClient {
 public:
  // A failed connect is recorded instead of asserted, because a refused connection is the expected
  // result in the time-out test.
  explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // errno is read straight after connect, before the setsockopt below can overwrite it.
    connect_error_ = connected_ ? 0 : errno;
    // Turns Nagle's algorithm off, so a small send leaves at once instead of waiting until an
    // earlier one is acknowledged.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~RawClient() { close(); }

  bool connected() const { return connected_; }
  int connect_error() const { return connect_error_; }

  // Loops because the kernel may take only part of the bytes. The assertion returns from this
  // function alone: after a failed send the calling test carries on and fails at its later checks.
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      ASSERT_GT(n, 0) << "send: " << errno;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Closes only one direction: the listener reads an end of file, while this client can still
  // receive the answer.
  void shutdown_sending() { ::shutdown(fd_, SHUT_WR); }

  // Everything until the peer closes, or none when `limit` passes first.
  std::optional<std::string> read_to_end(std::chrono::milliseconds limit = 10s) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // The time left is worked out anew on each turn, so the limit covers the whole read and not
      // each piece. The cast truncates, so less than one millisecond counts as none.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      pollfd ready{fd_, POLLIN, 0};
      // A poll that times out or is interrupted by a signal goes back to the deadline check, which
      // alone decides when to give up.
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // An orderly end (0) and a failure such as a reset (-1) both finish the read with what has
      // arrived. An empty string therefore means "closed without an answer", while no value means
      // "still open at the limit".
      if (n <= 0) return received;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Closes the connection with a reset instead of the orderly end.
  void reset() {
    // Lingering switched on with zero seconds makes close drop unsent data and send a reset.
    const linger abort_on_close{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    close();
  }
  // May be called twice: tests close by hand and the destructor closes again. Without the -1 the
  // second call could close an unrelated descriptor that has since been given the same number.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool connected_ = false;
  int connect_error_ = 0;
};

struct HttpResponse {
  std::string status_line;
  std::optional<std::size_t> content_length;
  std::string body;
};

// Gives none when no blank line ends the head, which includes the empty text of a connection
// closed unanswered.
std::optional<HttpResponse> parse_response(const std::string& raw) {
  const auto head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return std::nullopt;
  HttpResponse response;
  response.status_line = raw.substr(0, raw.find("\r\n"));
  // Only the head is searched, so the same words in the page body cannot match. The two extra
  // bytes keep the line end of the last header.
  const std::string head = raw.substr(0, head_end + 2);
  if (const auto at = head.find("\r\nContent-Length: "); at != std::string::npos) {
    // 18 is the length of the searched text: 2 for the line end and 16 for the header name, colon
    // and space. stoul then stops at the first character that is not a digit.
    response.content_length = std::stoul(head.substr(at + 18));
  }
  response.body = raw.substr(head_end + 4);
  return response;
}

struct Event {
  std::string name;
  std::string request_id;
  std::string text;  // "url" of the callback, "message" of the error
};

// Each test gets a shell of its own. Within a test, attempts are told apart by request id, so
// several listeners can run on one shell.
class OAuthLoopbackTest : public testing::Test {
 protected:
  void SetUp() override {
    shell::Context context;
    context.identifier = "com.brantoric.tavrodesktop.test";
    auto built = shell::TestShell::build({}, std::move(context),
                                         shell::ShellPaths{"/nonexistent/tavro-test", "/nonexistent/tavro-test/logs"});
    // A fatal failure here keeps the test body from running, so the tests may use `shell_` without
    // a null check.
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
  }

  // Uses EXPECT because ASSERT needs a function that returns void. The error text is evaluated
  // only when the expectation fails, as reading it from a successful result would be undefined.
  records::GoogleOAuthLoopbackStart start(OAuthLoopbackTimes times = {}) {
    auto started = start_google_oauth_loopback(*shell_, times);
    EXPECT_TRUE(started.has_value()) << started.error();
    return started.value_or(records::GoogleOAuthLoopbackStart{});
  }
  static std::uint16_t port_of(const records::GoogleOAuthLoopbackStart& started) {
    return static_cast<std::uint16_t>(std::stoul(started.redirect_uri.substr(std::string("http://127.0.0.1:").size())));
  }

  // The events of the sign-in attempt `request_id` so far.
  std::vector<Event> events_of(const std::string& request_id) const {
    std::vector<Event> found;
    for (const auto& emitted : shell_->events()) {
      auto payload = json::parse_value(emitted.payload_json);
      // Other events of the shell may have any payload, so one that is not an object, or has no
      // matching string id, is passed over and not counted as a failure.
      if (!payload || !payload->is_object()) continue;
      const json::Value* id = payload->find("requestId");
      if (!id || !id->is_string() || id->as_string() != request_id) continue;
      const json::Value* text = payload->find(emitted.event == "google-oauth-loopback-callback" ? "url" : "message");
      found.push_back({emitted.event, std::string(id->as_string()),
                       text && text->is_string() ? std::string(text->as_string()) : "<none>"});
    }
    return found;
  }
  // Waits for the attempt's first event.
  std::optional<Event> wait_for_event(const std::string& request_id, std::chrono::milliseconds limit = 10s) const {
    // Polling is needed even after the client has read the whole response: the task shuts its
    // sending side before it emits the event, so the client can see the end first.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto found = events_of(request_id); !found.empty()) return found.front();
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  // A started task keeps a reference to the shell's application handle, so the shell must not be
  // replaced while an attempt is running.
  std::unique_ptr<shell::TestShell> shell_;
};

struct RequestCase {
  const char* name;
  std::string request_line;
  // The callback's target; none: the request is turned away.
  std::optional<std::string> target;
};

class OAuthRequestLines : public OAuthLoopbackTest, public testing::WithParamInterface<RequestCase> {};

// Sends one request per case and checks both outcomes of the same decision: what the browser is
// answered and which event the pages get.
TEST_P(OAuthRequestLines, AnswerAndEventFollowTheFirstLine) {
  const RequestCase& c = GetParam();
  const auto started = start();
  RawClient client(port_of(started));
  ASSERT_TRUE(client.connected());
  // The cases hold the request line alone; the line end and headers added here show that what
  // follows the first line does not change the result.
  client.send(c.request_line + "\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n");
  const auto raw = client.read_to_end();
  ASSERT_TRUE(raw.has_value()) << "the listener never closed the connection";
  const auto response = parse_response(*raw);
  ASSERT_TRUE(response.has_value()) << *raw;
  EXPECT_NE(raw->find("\r\nContent-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(raw->find("\r\nConnection: close\r\n"), std::string::npos);
  // Compares an optional with a number, so a missing Content-Length fails as well as a wrong one.
  EXPECT_EQ(response->content_length, response->body.size());

  const auto event = wait_for_event(started.request_id);
  ASSERT_TRUE(event.has_value());
  if (c.target) {
    EXPECT_EQ(response->status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(response->body, login_success_page());
    EXPECT_EQ(event->name, "google-oauth-loopback-callback");
    EXPECT_EQ(event->text, started.redirect_uri + *c.target);
  } else {
    EXPECT_EQ(response->status_line, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(response->body, "Invalid OAuth callback.");
    EXPECT_EQ(event->name, "google-oauth-loopback-error");
    EXPECT_EQ(event->text, "OAuth loopback received invalid request");
  }
  // Counts what has been emitted so far, so it catches a second event sent before this point.
  EXPECT_EQ(events_of(started.request_id).size(), 1u);
}

// Cases with a target must be accepted and the others turned away. In the invalid UTF-8 case, C3
// opens a two-byte sequence but 28 cannot continue it, so C3 becomes U+FFFD and 28 stays "("; FF
// is never valid and becomes a second U+FFFD. The names become parts of the test names, so they
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OAuthRequestLines,
    testing::Values(
        RequestCase{"google_redirect", "GET /?state=abc&code=xyz&scope=email HTTP/1.1",
                    "/?state=abc&code=xyz&scope=email"},
        RequestCase{"favicon", "GET /favicon.ico HTTP/1.1", "/favicon.ico"},
        RequestCase{"http_1_0", "GET / HTTP/1.0", "/"},
        RequestCase{"no_version", "GET /", "/"},
        RequestCase{"tabs_split_like_spaces", "GET\t/?code=t\tHTTP/1.1", "/?code=t"},
        RequestCase{"runs_and_leading_white_space", "  GET    /?code=s   HTTP/1.1", "/?code=s"},
        RequestCase{"unicode_white_space_splits", "GET\u3000/?code=u\u00A0HTTP/1.1", "/?code=u"},
        RequestCase{"invalid_utf8_arrives_as_replacement", "GET /?code=\xC3\x28\xFF HTTP/1.1",
                    "/?code=\uFFFD(\uFFFD"},
        RequestCase{"lower_case_method", "get / HTTP/1.1", std::nullopt},
        RequestCase{"post", "POST / HTTP/1.1", std::nullopt},
        RequestCase{"absolute_target", "GET http://127.0.0.1:50123/ HTTP/1.1", std::nullopt},
        RequestCase{"leading_empty_line", "\r\nGET / HTTP/1.1", std::nullopt},
        RequestCase{"method_alone", "GET", std::nullopt}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST_F(OAuthLoopbackTest, ARequestLineLongerThanTheReadLimitIsCutThere) {
  const auto started = start();
  RawClient client(port_of(started));
  const std::string target = "/?code=" + std::string(9000, 'x');
  client.send("GET " + target + " HTTP/1.1\r\n\r\n");
  // The listener closes with part of the request unread, which can reset the connection.
  // read_to_end treats that as an end too, so this holds either way.
  ASSERT_TRUE(client.read_to_end().has_value());
  const auto event = wait_for_event(started.request_id);
  ASSERT_TRUE(event.has_value());
  // The expected text assumes a read limit of 8192 bytes. "GET " takes 4 of them, which leaves the
  // first 8188 characters of the target.
  EXPECT_EQ(event->text, started.redirect_uri + target.substr(0, 8192 - 4));
}

TEST_F(OAuthLoopbackTest, ARequestLineInTwoSegmentsGivesTheWholeUrl) {
  const auto started = start();
  RawClient client(port_of(started));
  // No line end yet, so the listener has to keep these bytes and read again. Judging them now
  // would give the URL "/?state=ab".
  client.send("GET /?state=ab");
  // The browser's second segment comes later; the listener must wait for it.
  std::this_thread::sleep_for(50ms);
  client.send("c&code=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(client.read_to_end().has_value());
  const auto event = wait_for_event(started.request_id);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->text, started.redirect_uri + "/?state=abc&code=xyz");
}

TEST_F(OAuthLoopbackTest, APeerThatClosesAfterPartOfALineIsJudgedOnWhatArrived) {
  const auto started = start();
  RawClient client(port_of(started));
  client.send("GET /?state=cut");
  // The end of file arrives with 15 bytes received and no line end, so the listener judges those
  // bytes instead of dropping the connection. A full close would leave no way to read the answer.
  client.shutdown_sending();
  const auto response = parse_response(client.read_to_end().value_or(""));
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status_line, "HTTP/1.1 200 OK");
  // value() throws when no event came in time, which the test framework reports as a failure.
  EXPECT_EQ(wait_for_event(started.request_id).value().text, started.redirect_uri + "/?state=cut");
}

// Connections that bring no request line, as a browser's spare ones do;
// each is closed unanswered and the callback after it is still taken.
struct NoRequestCase {
  const char* name;
  // What the client does once it is connected; doing nothing leaves the read time-out to end the
  // connection.
  std::function<void(RawClient&)> peer;
  bool peer_still_reads;  // it can see the listener close its connection
};

// Each case uses a fresh listener: a spare connection goes wrong first, then a second connection
// brings the callback and must get the one event.
TEST_F(OAuthLoopbackTest, AConnectionThatSendsNothingOrFailsIsClosedAndTheCallbackStillArrives) {
  const NoRequestCase cases[] = {
      {"closed_unused", [](RawClient& c) { c.close(); }, false},
      {"sending_side_shut_without_a_byte", [](RawClient& c) { c.shutdown_sending(); }, true},
      {"reset", [](RawClient& c) { c.reset(); }, false},
      {"silent_past_the_read_time_out", [](RawClient&) {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The short read time-out is what closes the silent case; the accept time-out is long enough
    // not to end the attempt meanwhile.
    const auto started = start({.accept_timeout = 30s, .read_timeout = 200ms});
    RawClient spare(port_of(started));
    ASSERT_TRUE(spare.connected());
    c.peer(spare);
    // Equality with an empty string needs both a close and no bytes: a connection still open after
    // 5 s gives no value and fails.
    if (c.peer_still_reads) EXPECT_EQ(spare.read_to_end(5s), std::string()) << "closed without an answer";
    // Where the spare cannot be read there is nothing to wait for, so an event may still be on its
    // way here; the count at the end of the loop covers that.
    EXPECT_TRUE(events_of(started.request_id).empty());
    RawClient browser(port_of(started));
    browser.send("GET /?code=after HTTP/1.1\r\n\r\n");
    const auto response = parse_response(browser.read_to_end().value_or(""));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status_line, "HTTP/1.1 200 OK");
    const auto event = wait_for_event(started.request_id);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->text, started.redirect_uri + "/?code=after");
    EXPECT_EQ(events_of(started.request_id).size(), 1u);
  }
}

TEST_F(OAuthLoopbackTest, AnIdleConnectionBeforeTheCallbackDoesNotHoldItUp) {
  // A read bound far longer than the test waits: the callback is served
  // beside the idle connection, not after it.
  const auto started = start({.accept_timeout = 300s, .read_timeout = 60s});
  // Connects first, so it is ahead of the browser in the accept queue.
  RawClient idle(port_of(started));
  ASSERT_TRUE(idle.connected());
  RawClient browser(port_of(started));
  browser.send("GET /?state=s&code=c HTTP/1.1\r\n\r\n");
  const auto response = parse_response(browser.read_to_end(5s).value_or(""));
  ASSERT_TRUE(response.has_value()) << "the callback waited for the idle connection";
  EXPECT_EQ(response->status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(wait_for_event(started.request_id).value().text, started.redirect_uri + "/?state=s&code=c");
  // The 5 s limit is far below the 60 s read time-out, so only the deciding request on the other
  // connection can have closed this one.
  EXPECT_EQ(idle.read_to_end(5s), std::string()) << "closed with the listener, unanswered";
}

TEST_F(OAuthLoopbackTest, NoConnectionInTimeGivesOneTimeOutAndThePortRefusesAfterIt) {
  const auto started = start({.accept_timeout = 200ms});
  const auto event = wait_for_event(started.request_id);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->name, "google-oauth-loopback-error");
  EXPECT_EQ(event->text, "OAuth loopback timeout");
  // No wait is needed before this connect: on a time-out the task closes the listener first and
  // emits the event afterwards.
  RawClient late(port_of(started));
  EXPECT_FALSE(late.connected());
  EXPECT_EQ(late.connect_error(), ECONNREFUSED);
  EXPECT_EQ(events_of(started.request_id).size(), 1u);
}

TEST_F(OAuthLoopbackTest, TheAcceptTimeEndsTheAttemptWhileAConnectionIsStillSending) {
  // A read bound far longer than the test may wait: only the accept time
  // can end this read in time.
  const auto started = start({.accept_timeout = 300ms, .read_timeout = 60s});
  RawClient client(port_of(started));
  // Without a line end the connection stays in its reading state, so it neither decides the
  // attempt nor gets dropped.
  client.send("GET /?code=");
  const auto event = wait_for_event(started.request_id, 10s);
  ASSERT_TRUE(event.has_value()) << "the read outlived the accept time";
  EXPECT_EQ(event->text, "OAuth loopback timeout");
  // Bytes had arrived, yet no answer is sent: the accept time-out closes open connections without
  // judging what they brought.
  EXPECT_EQ(client.read_to_end(5s), std::string());
}

TEST_F(OAuthLoopbackTest, ConnectionsPastTheBoundWaitUntilOneIsClosed) {
  // With a 60 s read time-out no spare expires during the test, so a place comes free only when
  // the test closes one.
  const auto started = start({.accept_timeout = 30s, .read_timeout = 60s});
  std::vector<std::unique_ptr<RawClient>> spares;
  for (std::size_t i = 0; i < oauth_most_open_connections; ++i) {
    spares.push_back(std::make_unique<RawClient>(port_of(started)));
    ASSERT_TRUE(spares.back()->connected());
  }
  // With 16 places taken this is the seventeenth connection. The kernel completes its handshake in
  // the listen queue and holds its bytes, so connecting and sending work before the listener
  // accepts it.
  RawClient browser(port_of(started));
  browser.send("GET /?code=queued HTTP/1.1\r\n\r\n");
  // The listener reads an end of file without a byte, drops the connection and only then accepts
  // the next one.
  spares.front()->close();
  ASSERT_TRUE(browser.read_to_end().has_value());
  EXPECT_EQ(wait_for_event(started.request_id).value().text, started.redirect_uri + "/?code=queued");
  // Starts at 1 because the first spare was closed above; poll ignores its descriptor of -1, so
  // reading it would just run into the limit.
  for (std::size_t i = 1; i < spares.size(); ++i) EXPECT_EQ(spares[i]->read_to_end(5s), std::string()) << i;
}

TEST_F(OAuthLoopbackTest, ABrowserGoneBeforeTheResponseLeavesTheProcessAliveWithOneEvent) {
  // The two ways of leaving can reach the write differently: after an orderly close the kernel may
  // still take the first bytes, while after a reset the write can fail at once.
  for (const bool reset : {false, true}) {
    const auto started = start();
    RawClient client(port_of(started));
    client.send("GET /?state=gone HTTP/1.1\r\n\r\n");
    reset ? client.reset() : client.close();
    const auto event = wait_for_event(started.request_id);
    ASSERT_TRUE(event.has_value()) << "reset=" << reset;
    EXPECT_EQ(events_of(started.request_id).size(), 1u);
  }
  // Still here: the writes to the gone browsers raised no SIGPIPE.
  const auto started = start();
  RawClient client(port_of(started));
  client.send("GET /?after HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(client.read_to_end().has_value());
}

TEST_F(OAuthLoopbackTest, TheFirstRequestLineDecidesAndTheOtherConnectionsAreClosedUnanswered) {
  const auto started = start({.accept_timeout = 30s, .read_timeout = 10s});
  RawClient first(port_of(started));
  RawClient second(port_of(started));
  ASSERT_TRUE(first.connected() && second.connected());
  // The later connection speaks first, so the order in which request lines arrive decides, not the
  // order of accepting.
  second.send("GET /?second HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(second.read_to_end().has_value());
  EXPECT_EQ(wait_for_event(started.request_id).value().text, started.redirect_uri + "/?second");
  // The listener has already closed this connection, but the send only hands bytes to the local
  // kernel and can still succeed; the read then shows that they got no answer.
  first.send("GET /?first HTTP/1.1\r\n\r\n");
  EXPECT_EQ(first.read_to_end(), std::string());
  EXPECT_EQ(events_of(started.request_id).size(), 1u);
}

TEST_F(OAuthLoopbackTest, TwoStartsGetTwoPortsAndTheirOwnRequestIds) {
  const auto first = start();
  // The first listener is still open here, so the system cannot give its port to the second one.
  const auto second = start();
  // One to five digits without a leading zero, so an address that still held the requested port 0
  // would not match.
  const std::regex redirect("^http://127\\.0\\.0\\.1:[1-9][0-9]{0,4}$");
  // The first number must be this process's id, which the loop checks against getpid().
  const std::regex request_id("^google-oauth-[0-9]+-[0-9]*00$");
  for (const auto& started : {first, second}) {
    EXPECT_TRUE(std::regex_match(started.redirect_uri, redirect)) << started.redirect_uri;
    EXPECT_TRUE(std::regex_match(started.request_id, request_id)) << started.request_id;
    EXPECT_TRUE(started.request_id.starts_with("google-oauth-" + std::to_string(getpid()) + "-"));
  }
  EXPECT_NE(port_of(first), port_of(second));
  EXPECT_NE(first.request_id, second.request_id);
  // Each answers its own callback.
  RawClient to_second(port_of(second));
  // The line end alone is enough: neither a version nor the blank line after the headers is needed
  // for the listener to decide.
  to_second.send("GET /?which=second\r\n");
  ASSERT_TRUE(to_second.read_to_end().has_value());
  EXPECT_EQ(wait_for_event(second.request_id).value().text, second.redirect_uri + "/?which=second");
  // The first attempt is still waiting, so an event under its id would mean that the two tasks had
  // mixed up their ids or connections.
  EXPECT_TRUE(events_of(first.request_id).empty());
}

TEST_F(OAuthLoopbackTest, TheStartIsLoggedWithRequestIdAndPort) {
  // Must exist before the start, since the message is logged during that call.
  testing_support::LogCapture log;
  const auto started = start();
  const auto messages = log.messages("tavrodesktop_lib");
  ASSERT_EQ(messages.size(), 1u);
  // The port logged comes from the listener and the expected one from the returned address, so
  // this also checks that the two agree.
  EXPECT_EQ(messages[0], "google oauth loopback started request_id=" + started.request_id +
                             " port=" + std::to_string(port_of(started)));
  EXPECT_EQ(log.records().at(0).level, shell::log::Level::Debug);
}

}  // namespace
}  // namespace tavro::sign_in
