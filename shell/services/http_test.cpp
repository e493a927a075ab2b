// The HTTP service through the shell's dispatch, against a server of the
// test's own on 127.0.0.1 that answers one request in two steps: the head
// and the first bytes at once, the end (its hang-up) when the test says.
#include "shell/services/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <thread>

#include "base/base64.h"
#include "platform/testing/temp_dir.h"
#include "shell/plugin_call.h"
#include "shell/test_shell.h"

namespace shell {
namespace {

using namespace std::chrono_literals;

// One connection: reads the request's head, sends `head` and `first`, then
// waits for end() before it hangs up, which ends a body without a length.
class TwoStepServer {
 public:
  // The address asks for port 0, so the kernel picks a free port, and getsockname() reads it back
  // for url(). The socket listens before the constructor returns, so a client may connect before
  // the thread has reached accept4().
  TwoStepServer(std::string head, std::string first) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    // The thread gets its own copies of both strings and the only future of end_. It starts in the
    // constructor's body, after all members are initialised.
    thread_ = std::thread([this, head = std::move(head), first = std::move(first), ended = end_.get_future()] {
      const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) return;
      std::string request;
      char buffer[4096];
      // The head may come in several pieces, so they are gathered until the blank line that closes
      // it.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string reply = head + first;
      (void)::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
      // The connection stays open here. For a reply without Content-Length, the client cannot know
      // that the body is over until the close below.
      ended.wait();
      ::close(peer);
    });
  }
  // The order matters: end() frees a thread waiting before its hang-up, and the shutdown wakes one
  // still in accept4() because no client came. Only then can join() return, and the listener is
  // closed once the thread no longer uses it.
  ~TwoStepServer() {
    end();
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // A promise takes a value only once and throws at a second. The flag lets a test call end()
  // before the destructor does so again.
  void end() {
    if (!ended_) end_.set_value();
    ended_ = true;
  }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::promise<void> end_;
  bool ended_ = false;
  std::thread thread_;
};

class HttpService : public ::testing::Test {
 protected:
  void SetUp() override {
    Builder builder;
    builder.service(make_http_service());
    Context context;
    // The grants below refer to this scope by its id, 1. Its pattern leaves the port open because
    // the server's port differs from run to run.
    context.acl.scopes[1] = Scope{{Json{{"url", "http://*:*"}}}, {}};
    for (const char* op : {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel"})
      context.acl.allowed[std::string("plugin:http|") + op].push_back(Grant{PageOrigin::Local, {"main-page"}, {}, 1});
    auto built = TestShell::build(std::move(builder), std::move(context), ShellPaths{dir_ / "data", dir_ / "logs"});
    ASSERT_TRUE(built.has_value()) << built.error();
    shell_ = std::move(*built);
  }
  // Hands the call over without waiting for its answer, so a test can act while the call is
  // pending; finish() collects the answer.
  std::future<Reply> start(const std::string& op, const Json& args) {
    return shell_->invoke("plugin:http|" + op, json_text(args), "main-page");
  }
  // Pumps the shell until the answer is there, for at most 10 s, so a lost answer fails the
  // comparison instead of hanging the test. An error's JSON is a quoted string, hence results such
  // as error "The resource id 7 is invalid.".
  std::string finish(std::future<Reply>& f) {
    if (!shell_->pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, 10s)) return "no answer";
    Reply r = f.get();
    return (r.ok ? "ok " : "error ") + r.json;
  }
  std::string call(const std::string& op, const Json& args) {
    auto f = start(op, args);
    return finish(f);
  }
  // Declared before shell_ and so destroyed after it: the directories outlast the shell that was
  // given them.
  tavro::platform::testing::TempDir dir_;
  std::unique_ptr<TestShell> shell_;
};

TEST_F(HttpService, AReadWaitingAsTheResponseEndsGetsOneDoneAndTheRidIsSpent) {
  TwoStepServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "first");
  const std::string fetched = call("fetch", {{"clientConfig", {{"method", "GET"}, {"url", server.url()}}}});
  ASSERT_TRUE(fetched.starts_with("ok ")) << fetched;
  // substr(3) drops the "ok " that finish() puts before the JSON.
  const std::uint32_t rid = Json::parse(fetched.substr(3)).get<std::uint32_t>();
  const Json with_rid = {{"rid", rid}};
  const std::string head = call("fetch_send", with_rid);
  ASSERT_TRUE(head.starts_with("ok ")) << head;
  EXPECT_EQ(Json::parse(head.substr(3))["status"], 200);
  // The length 5 leaves out the literal's closing zero byte; the expected piece is "Zmlyc3Q=".
  const std::string first = tavro::base::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>("first"), 5));
  EXPECT_EQ(call("fetch_read_body", with_rid), R"(ok {"data":")" + first + R"(","done":false})");

  auto waiting = start("fetch_read_body", with_rid);
  // The read reaches the service and waits: nothing more has come.
  shell_->pump();
  ASSERT_NE(waiting.wait_for(0s), std::future_status::ready);
  // The hang-up is what ends this body, so the pending read must now answer with the empty last
  // piece.
  server.end();
  EXPECT_EQ(finish(waiting), R"(ok {"data":"","done":true})");
  const std::string invalid = "error \"The resource id " + std::to_string(rid) + " is invalid.\"";
  EXPECT_EQ(call("fetch_read_body", with_rid), invalid) << "a second done";
  EXPECT_EQ(call("fetch_cancel", with_rid), invalid);
}

TEST_F(HttpService, AReadThatFindsTheEndAtOnceSpendsTheRidAsWell) {
  // Content-Length matches the 5 bytes of "whole", so the transfer completes while the server
  // still holds the connection open; end() is left to the destructor.
  TwoStepServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n", "whole");
  const std::string fetched = call("fetch", {{"clientConfig", {{"method", "GET"}, {"url", server.url()}}}});
  ASSERT_TRUE(fetched.starts_with("ok ")) << fetched;
  const std::uint32_t rid = Json::parse(fetched.substr(3)).get<std::uint32_t>();
  const Json with_rid = {{"rid", rid}};
  ASSERT_TRUE(call("fetch_send", with_rid).starts_with("ok "));
  std::string done;
  // The body's one piece, then (once the transfer has seen its length
  // through) the end: both at once or with a wait, one "done" in all.
  for (int i = 0; i < 3 && done.empty(); ++i) {
    // Normally the first round brings "whole" with done false and the second the empty piece with
    // done true. The loop stops at the first done, since a further read would fail on the spent
    // rid.
    const std::string piece = call("fetch_read_body", with_rid);
    if (piece.find("\"done\":true") != std::string::npos) done = piece;
  }
  EXPECT_EQ(done, R"(ok {"data":"","done":true})");
  EXPECT_EQ(call("fetch_read_body", with_rid), "error \"The resource id " + std::to_string(rid) + " is invalid.\"");
}

}  // namespace
}  // namespace shell
