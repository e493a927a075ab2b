/*
 * Runs small asio servers and raw-socket fixtures on loopback ports. The two asio servers share
 * one pattern: a State starts an accept, a LoopThread runs the handlers, and the handlers raise
 * numbers in Counters that test threads read or wait for. An accept must be pending before the
 * loop starts, and the loop must be joined before the other State members go. The black hole and
 * the closed port use plain system calls and no thread of their own.
 */
#include "tests/support/loopback_servers.h"

#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tavro::fakes {
namespace {

using asio::ip::tcp;

// Port 0 asks the system for a free port; port() reads the real one back from the acceptor.
const tcp::endpoint any_loopback_port{asio::ip::make_address_v4("127.0.0.1"), 0};

// Counters shared between a server's thread and the test's thread.
struct Counters {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  int accepted = 0;
  int requests = 0;
  int abandoned = 0;

  // Notifies after releasing the lock, so a woken waiter does not run straight into a held mutex.
  template <typename Update>
  void update(Update update) {
    {
      std::lock_guard lock{mutex};
      update(*this);
    }
    changed.notify_all();
  }

  // The predicate is also tested before waiting, so an event that came before the call counts too.
  // Returns false if it still does not hold when the limit runs out.
  template <typename Predicate>
  bool wait(std::chrono::milliseconds limit, Predicate predicate) const {
    std::unique_lock lock{mutex};
    return changed.wait_for(lock, limit, [&] { return predicate(*this); });
  }
};

// A loop on its own thread, stopped and joined on destruction.
struct LoopThread {
  asio::io_context context;
  std::thread thread;

  void start() {
    thread = std::thread([this] { context.run(); });
  }
  // Called first by each owner's destructor, so that nothing the thread uses
  // goes away under it.
  void stop() {
    // Makes run() return without waiting for pending handlers, such as an accept that may never
    // complete. The joinable test lets the owner's destructor and ~LoopThread both come through
    // here.
    context.stop();
    if (thread.joinable()) thread.join();
  }
  ~LoopThread() { stop(); }
};

std::string reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Other codes still give a complete status line: 503 becomes "HTTP/1.1 503 Status".
    default: return "Status";
  }
}

// Serves one request on one connection. No owner keeps a session: its pending handlers hold shared
// pointers to it, and it is destroyed with the last of them. start() therefore has to be called on
// an object already held by a shared_ptr.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, int status, std::chrono::milliseconds delay, Counters& counters)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), status_(status), delay_(delay),
        counters_(counters) {}

  void start() {
    // Waits for the blank line that ends the head; the request is not parsed. If the client leaves
    // earlier, no further handler is started and the session ends uncounted.
    asio::async_read_until(socket_, request_, "\r\n\r\n",
                           [self = shared_from_this()](std::error_code error, std::size_t) {
                             if (!error) self->on_request();
                           });
  }

 private:
  void on_request() {
    counters_.update([](Counters& c) { ++c.requests; });
    // While the answer is held back, a read that ends means the client left.
    socket_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](std::error_code error, std::size_t) {
                              // answered_ tells a client's hang-up from the end that the session's
                              // own shutdown causes after answering. Cancelling the timer makes a
                              // wait that is still pending complete with an error, so no answer is
                              // sent.
                              if (error && !self->answered_) {
                                self->counters_.update([](Counters& c) { ++c.abandoned; });
                                self->timer_.cancel();
                              }
                            });
    timer_.expires_after(delay_);
    timer_.async_wait([self = shared_from_this()](std::error_code error) {
      if (!error) self->answer();
    });
  }

  void answer() {
    answered_ = true;
    const std::string body = "fake answer\n";
    response_ = "HTTP/1.1 " + std::to_string(status_) + " " + reason_phrase(status_) +
                "\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
    // asio does not copy the bytes, so they live in response_, which self keeps alive until the
    // write completes.
    asio::async_write(socket_, asio::buffer(response_),
                      [self = shared_from_this()](std::error_code, std::size_t) {
                        std::error_code ignored;
                        self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
                      });
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  int status_;
  std::chrono::milliseconds delay_;
  Counters& counters_;
  asio::streambuf request_;
  char scratch_[512];
  std::string response_;
  bool answered_ = false;
};

}  // namespace

// Members are destroyed in reverse order, so the acceptor goes before the io_context it is
// registered with, and the counters outlast both the context and the sessions held by its leftover
// handlers.
struct LoopbackHttpServer::State {
  Counters counters;
  LoopThread loop;
  tcp::acceptor acceptor{loop.context, any_loopback_port};
  int status;
  std::chrono::milliseconds delay;

  ~State() { loop.stop(); }

  void accept_next() {
    acceptor.async_accept([this](std::error_code error, tcp::socket socket) {
      if (error) return;
      std::make_shared<HttpSession>(std::move(socket), status, delay, counters)->start();
      accept_next();
    });
  }
};

LoopbackHttpServer::LoopbackHttpServer(int status, std::chrono::milliseconds delay)
    : state_(std::make_unique<State>()) {
  state_->status = status;
  state_->delay = delay;
  // The accept comes before start() because run() returns at once when the context has no work.
  // Status and delay are set earlier still, before the loop thread can read them.
  state_->accept_next();
  state_->loop.start();
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

std::uint16_t LoopbackHttpServer::port() const { return state_->acceptor.local_endpoint().port(); }

std::string LoopbackHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + std::string{path};
}

int LoopbackHttpServer::requests_received() const {
  std::lock_guard lock{state_->counters.mutex};
  return state_->counters.requests;
}

bool LoopbackHttpServer::wait_for_abandoned_request(std::chrono::milliseconds limit) const {
  return state_->counters.wait(limit, [](const Counters& c) { return c.abandoned > 0; });
}

struct LoopbackTcpListener::State {
  Counters counters;
  LoopThread loop;
  tcp::acceptor acceptor{loop.context, any_loopback_port};
  std::vector<tcp::socket> held;  // touched by the loop thread only

  ~State() { loop.stop(); }

  void accept_next() {
    acceptor.async_accept([this](std::error_code error, tcp::socket socket) {
      if (error) return;
      // Storing the socket keeps the connection open, as its destructor would close it. It is
      // stored before it is counted, so a connection that a test has seen counted is already held.
      held.push_back(std::move(socket));
      counters.update([](Counters& c) { ++c.accepted; });
      accept_next();
    });
  }
};

LoopbackTcpListener::LoopbackTcpListener() : state_(std::make_unique<State>()) {
  state_->accept_next();
  state_->loop.start();
}

LoopbackTcpListener::~LoopbackTcpListener() = default;

std::uint16_t LoopbackTcpListener::port() const { return state_->acceptor.local_endpoint().port(); }

bool LoopbackTcpListener::wait_for_connections(int count, std::chrono::milliseconds limit) const {
  return state_->counters.wait(limit, [count](const Counters& c) { return c.accepted >= count; });
}

int LoopbackTcpListener::connections_accepted() const {
  std::lock_guard lock{state_->counters.mutex};
  return state_->counters.accepted;
}

namespace {

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Passes a successful result through and turns a negative one into an exception that carries errno
// and the name of the call.
int checked(int result, const char* what) {
  if (result < 0) throw std::system_error(errno, std::system_category(), what);
  return result;
}

std::uint16_t bound_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  checked(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), "getsockname");
  return ntohs(address.sin_port);
}

}  // namespace

LoopbackBlackHole::LoopbackBlackHole() try {
  listener_ = checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
  const auto address = loopback_address(0);
  checked(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), "bind");
  // A backlog of 0 leaves room for one queued connection; once that is taken
  // (and one more attempt is pending), the kernel drops further SYNs.
  checked(::listen(listener_, 0), "listen");
  port_ = bound_port(listener_);
  const auto target = loopback_address(port_);
  // The sockets are non-blocking because the second attempt is not expected to finish. EINPROGRESS
  // means that connecting goes on in the kernel, so it does not count as a failure.
  for (int& filler : fillers_) {
    filler = checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0), "socket");
    if (::connect(filler, reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0 &&
        errno != EINPROGRESS) {
      checked(-1, "connect");
    }
  }
  // Let the first filler's handshake complete so the queue is really full.
  std::this_thread::sleep_for(std::chrono::milliseconds{20});
} catch (...) {
  close_all();
  throw;
}

LoopbackBlackHole::~LoopbackBlackHole() { close_all(); }

void LoopbackBlackHole::close_all() {
  for (int& filler : fillers_) {
    if (filler >= 0) ::close(filler);
    filler = -1;
  }
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

std::uint16_t LoopbackBlackHole::port() const { return port_; }

std::uint16_t closed_loopback_port() {
  const int fd = checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
  const auto address = loopback_address(0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    ::close(fd);
    checked(-1, "bind");
  }
  // The number is read while the socket is still bound. Once it is closed nothing reserves the
  // port, and the system may give it to another program.
  const auto port = bound_port(fd);
  ::close(fd);
  return port;
}

}  // namespace tavro::fakes
