#pragma once

// Servers on 127.0.0.1 for tests that need real peers: each listens on a
// port of its own choosing, runs on a thread of its own and stops when
// destroyed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavro::fakes {

// Answers every HTTP request with `status` (and a short body), `delay` after
// the request arrived. A client that hangs up before then is counted.
class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(int status,
                              std::chrono::milliseconds delay = std::chrono::milliseconds{0});
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = "/") const;
  int requests_received() const;
  // Waits up to `limit` for a client to hang up before its answer was sent;
  // true when one did.
  bool wait_for_abandoned_request(std::chrono::milliseconds limit) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Accepts every connection and keeps it open; counts them.
class LoopbackTcpListener {
 public:
  LoopbackTcpListener();
  ~LoopbackTcpListener();
  LoopbackTcpListener(const LoopbackTcpListener&) = delete;
  LoopbackTcpListener& operator=(const LoopbackTcpListener&) = delete;

  std::uint16_t port() const;
  // Waits up to `limit` for at least `count` accepted connections.
  bool wait_for_connections(int count, std::chrono::milliseconds limit) const;
  int connections_accepted() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A port that neither accepts nor refuses: it listens, but never accepts,
// and its accept queue is kept full, so a new connection attempt hangs.
class LoopbackBlackHole {
 public:
  LoopbackBlackHole();
  ~LoopbackBlackHole();
  LoopbackBlackHole(const LoopbackBlackHole&) = delete;
  LoopbackBlackHole& operator=(const LoopbackBlackHole&) = delete;

  std::uint16_t port() const;

 private:
  void close_all();

  int listener_ = -1;
  int fillers_[2] = {-1, -1};
  std::uint16_t port_ = 0;
};

// A loopback port that nothing listens on right now (connections are
// refused): bound once by the system's choice, then released.
std::uint16_t closed_loopback_port();

}  // namespace tavro::fakes
