#include "shell/media_server.h"

#include <fmt/format.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <thread>
#include <vector>

#include "base/os_error.h"
#include "shell/log.h"
#include "shell/media_http.h"
#include "shell/random_bytes.h"

namespace shell {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kTarget = "karvo::media";
// The wait after an accept the system could not complete (descriptors or
// memory exhausted) before the next one, so that such an error does not
// spin the thread.
constexpr std::chrono::milliseconds kAcceptPause{100};

class Connection;

}  // namespace

struct MediaServer::Impl {
  Impl(const FsScope& s, Limits l) : scope(s), limits(l) {}

  void accept_next();
  void admit(tcp::socket socket);
  void forget(std::uint64_t serial);
  void stop();

  const FsScope& scope;
  const Limits limits;
  // Before everything that holds a socket or a timer of it, so it goes last.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::steady_timer accept_pause{io};
  MediaSite site;
  std::string origin;
  std::string base;
  std::uint16_t port = 0;
  // The server's thread alone reads and changes these.
  std::map<std::uint64_t, std::shared_ptr<Connection>> connections;  // by age
  std::uint64_t next_serial = 0;
  bool stopping = false;
  std::atomic<std::size_t> open{0};
  std::thread thread;
};

namespace {

// One peer: requests read one after another, each answered whole before the
// next is read. All of it runs on the server's thread; each pending
// operation holds the connection alive.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(MediaServer::Impl& server, tcp::socket socket, std::uint64_t serial)
      : server_(server), socket_(std::move(socket)), timer_(server.io), serial_(serial) {}

  void start() { wait_for_request(); }

  bool waiting() const { return state_ == State::waiting; }
  Clock::time_point waiting_since() const { return waiting_since_; }

  // Idempotent; the server forgets the connection.
  void close() {
    if (state_ == State::closed) return;
    state_ = State::closed;
    ++generation_;
    std::error_code ignored;
    timer_.cancel();
    socket_.close(ignored);
    answer_ = {};
    server_.forget(serial_);
  }

 private:
  enum class State { waiting, sending, draining, closed };

  // Closes the connection when `wait` passes before the next arm(); a later
  // arm() or close() makes an earlier expiry do nothing, even one whose
  // handler is already queued.
  void arm(std::chrono::milliseconds wait) {
    const std::uint64_t generation = ++generation_;
    timer_.expires_after(wait);
    timer_.async_wait([self = shared_from_this(), generation](const std::error_code& error) {
      if (!error && generation == self->generation_) self->close();
    });
  }

  void wait_for_request() {
    state_ = State::waiting;
    waiting_since_ = Clock::now();
    // For the whole head, not each byte of it: a peer that trickles a head
    // is closed as one that sends none.
    arm(server_.limits.request_wait);
    take_head();
  }

  void take_head() {
    if (auto length = media_head_length(received_)) return answer(*length);
    if (received_.size() >= kLongestMediaHead) return answer(std::nullopt);
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](const std::error_code& error,
                                                                                 std::size_t bytes) {
      if (self->state_ != State::waiting) return;
      if (error) return self->close();
      self->received_.append(self->buffer_.data(), bytes);
      self->take_head();
    });
  }

  void answer(std::optional<std::size_t> head_length) {
    state_ = State::sending;
    std::optional<MediaRequest> request;
    if (head_length) {
      request = read_media_request(std::string_view(received_).substr(0, *head_length));
      received_.erase(0, *head_length);
    }
    answer_ = media_answer(request, server_.site, server_.scope);
    if (!answer_.reason.empty()) LOG_DEBUG(kTarget, "refused {}: {}", answer_.status, answer_.reason);
    sent_ = 0;
    head_ = std::move(answer_.head);
    head_ += answer_.text;
    send(asio::buffer(head_), [](Connection& c) { c.send_piece(); });
  }

  template <class Next>
  void send(asio::const_buffer bytes, Next next) {
    arm(server_.limits.send_wait);
    asio::async_write(socket_, bytes, [self = shared_from_this(), next](const std::error_code& error, std::size_t) {
      if (self->state_ != State::sending) return;
      if (error) return self->close();
      next(*self);
    });
  }

  void send_piece() {
    if (!answer_.file || sent_ == answer_.length) return answered();
    if (piece_.empty()) piece_.resize(server_.limits.piece);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece_.size(), answer_.length - sent_));
    ssize_t n;
    do {
      n = ::pread(answer_.file->fd.get(), piece_.data(), want, static_cast<off_t>(answer_.first + sent_));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      // The length is announced: a file cut short (or unreadable) since can
      // only end the connection.
      LOG_DEBUG(kTarget, "{} ended {} of {} bytes in: {}", answer_.file->path.string(), sent_, answer_.length,
                n < 0 ? tavro::base::last_os_error_text() : std::string("the file is shorter now"));
      return close();
    }
    sent_ += static_cast<std::uint64_t>(n);
    send(asio::buffer(piece_.data(), static_cast<std::size_t>(n)), [](Connection& c) { c.send_piece(); });
  }

  void answered() {
    const bool close_now = answer_.close;
    answer_ = {};
    head_.clear();
    if (!close_now) return wait_for_request();
    // What the peer sent after the request is read and dropped until it
    // closes its side: closing with bytes unread would reset the connection
    // and could lose the answer on the peer's side.
    std::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    state_ = State::draining;
    arm(server_.limits.request_wait);
    drain();
  }

  void drain() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](const std::error_code& error, std::size_t) {
      if (self->state_ != State::draining) return;
      if (error) return self->close();
      self->drain();
    });
  }

  MediaServer::Impl& server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  const std::uint64_t serial_;
  State state_ = State::waiting;
  std::uint64_t generation_ = 0;
  Clock::time_point waiting_since_;
  std::array<char, 4096> buffer_{};
  std::string received_;  // read, not yet answered
  MediaAnswer answer_;
  std::string head_;       // of the answer being sent
  std::uint64_t sent_ = 0;  // bytes of the answer's file part sent
  std::vector<std::uint8_t> piece_;
};

}  // namespace

void MediaServer::Impl::accept_next() {
  acceptor.async_accept([this](const std::error_code& error, tcp::socket socket) {
    if (stopping) return;
    if (!error) {
      admit(std::move(socket));
      return accept_next();
    }
    if (error == asio::error::operation_aborted) return;
    LOG_WARN(kTarget, "accept failed: {}", tavro::base::os_error_text(error));
    accept_pause.expires_after(kAcceptPause);
    accept_pause.async_wait([this](const std::error_code& e) {
      if (!e && !stopping) accept_next();
    });
  });
}

void MediaServer::Impl::admit(tcp::socket socket) {
  if (connections.size() >= limits.most_connections) {
    std::shared_ptr<Connection> idlest;
    for (const auto& [_, c] : connections)
      if (c->waiting() && (!idlest || c->waiting_since() < idlest->waiting_since())) idlest = c;
    if (!idlest) {
      LOG_DEBUG(kTarget, "closed a connection beyond {}: every one is sending", limits.most_connections);
      std::error_code ignored;
      socket.close(ignored);
      return;
    }
    idlest->close();
  }
  const std::uint64_t serial = next_serial++;
  auto connection = std::make_shared<Connection>(*this, std::move(socket), serial);
  connections.emplace(serial, connection);
  open.store(connections.size());
  connection->start();
}

void MediaServer::Impl::forget(std::uint64_t serial) {
  connections.erase(serial);
  open.store(connections.size());
}

void MediaServer::Impl::stop() {
  stopping = true;
  std::error_code ignored;
  acceptor.close(ignored);
  accept_pause.cancel();
  for (auto it = connections.begin(); it != connections.end();) {
    auto connection = (it++)->second;  // close() erases its entry
    connection->close();
  }
}

std::expected<std::unique_ptr<MediaServer>, std::string> MediaServer::start(const FsScope& scope, Limits limits) {
  auto impl = std::make_unique<Impl>(scope, limits);
  std::error_code error;
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  if (impl->acceptor.open(loopback.protocol(), error); !error) impl->acceptor.bind(loopback, error);
  if (!error) impl->acceptor.listen(tcp::acceptor::max_listen_connections, error);
  tcp::endpoint bound;
  if (!error) bound = impl->acceptor.local_endpoint(error);
  if (error) return std::unexpected("media server: bind failed: " + tavro::base::os_error_text(error));

  impl->port = bound.port();
  impl->site = MediaSite{fmt::format("127.0.0.1:{}", impl->port), random_key("the media server's secret")};
  impl->origin = fmt::format("http://{}", impl->site.host);
  impl->base = fmt::format("{}/{}/", impl->origin, impl->site.secret);
  impl->accept_next();
  impl->thread = std::thread([raw = impl.get()] {
    for (;;) {
      try {
        raw->io.run();
        return;
      } catch (const std::exception& e) {
        LOG_ERROR(kTarget, "a connection failed: {}", e.what());
      }
    }
  });
  return std::unique_ptr<MediaServer>(new MediaServer(std::move(impl)));
}

MediaServer::MediaServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MediaServer::~MediaServer() {
  // Once every socket and timer is closed, the loop runs out of work and the
  // thread ends.
  asio::post(impl_->io, [impl = impl_.get()] { impl->stop(); });
  impl_->thread.join();
}

const std::string& MediaServer::origin() const { return impl_->origin; }
const std::string& MediaServer::base() const { return impl_->base; }
std::uint16_t MediaServer::port() const { return impl_->port; }
std::size_t MediaServer::open_connections() const { return impl_->open.load(); }

}  // namespace shell
