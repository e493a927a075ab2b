#include "sign_in/oauth_loopback_task.h"

#include <sys/socket.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <memory>
#include <set>
#include <utility>

#include "base/os_error.h"
#include "json/writer.h"
#include "sign_in/login_success_page.h"
#include "sign_in/oauth_request.h"
#include "sign_in/oauth_response.h"

namespace tavro::sign_in {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A JSON object of the request id and one more text member.
std::string event_payload(std::string_view request_id, std::string_view key, std::string_view text) {
  json::Writer writer;
  writer.begin_object();
  writer.key("requestId");
  writer.string(request_id);
  writer.key(key);
  writer.string(text);
  writer.end_object();
  return writer.take();
}

// One accepted connection while its request line arrives.
struct Peer {
  explicit Peer(const tcp::acceptor::executor_type& executor) : socket(executor), read_deadline(executor) {}
  tcp::socket socket;
  asio::steady_timer read_deadline;
  // Zero-filled; only the bytes received are looked at.
  std::array<char, oauth_request_read_limit> buffer{};
  std::size_t received = 0;
};
using PeerPtr = std::shared_ptr<Peer>;

// All handlers run on the listener's strand, one at a time, so the task's
// members need no lock. Each pending operation holds the task alive.
class OAuthLoopbackTask : public std::enable_shared_from_this<OAuthLoopbackTask> {
 public:
  OAuthLoopbackTask(shell::AppHandle& app, tcp::acceptor listener, std::string request_id,
                    std::string redirect_uri, OAuthLoopbackTimes times)
      : app_(app),
        listener_(std::move(listener)),
        deadline_(listener_.get_executor()),
        request_id_(std::move(request_id)),
        redirect_uri_(std::move(redirect_uri)),
        times_(times) {}

  void start() {
    asio::post(listener_.get_executor(), [self = shared_from_this()] { self->listen(); });
  }

 private:
  enum class Phase { listening, responding, ended };

  struct Outcome {
    std::string_view event;
    std::string payload;
  };

  void listen() {
    deadline_.expires_after(times_.accept_timeout);
    deadline_.async_wait([self = shared_from_this()](const std::error_code& error) {
      if (!error && self->phase_ == Phase::listening) self->end(self->error_outcome("OAuth loopback timeout"));
    });
    accept_next();
  }

  // One accept at a time, and none while the open connections are at their
  // bound: later browsers wait in the accept queue meanwhile.
  void accept_next() {
    if (phase_ != Phase::listening || accepting_ || peers_.size() >= oauth_most_open_connections) return;
    accepting_ = true;
    auto peer = std::make_shared<Peer>(listener_.get_executor());
    listener_.async_accept(peer->socket, [self = shared_from_this(), peer](const std::error_code& error) {
      self->on_accepted(peer, error);
    });
  }

  void on_accepted(const PeerPtr& peer, const std::error_code& error) {
    accepting_ = false;
    if (phase_ != Phase::listening) return;
    if (error) return end(error_outcome("OAuth loopback accept failed: " + base::os_error_text(error)));
    peers_.insert(peer);
    peer->read_deadline.expires_after(times_.read_timeout);
    peer->read_deadline.async_wait([self = shared_from_this(), peer](const std::error_code& error) {
      if (!error) self->drop(peer);
    });
    read_more(peer);
    accept_next();
  }

  void read_more(const PeerPtr& peer) {
    peer->socket.async_read_some(
        asio::buffer(peer->buffer.data() + peer->received, peer->buffer.size() - peer->received),
        [self = shared_from_this(), peer](const std::error_code& error, std::size_t bytes) {
          self->on_read(peer, error, bytes);
        });
  }

  void on_read(const PeerPtr& peer, const std::error_code& error, std::size_t bytes) {
    if (phase_ != Phase::listening || !peers_.contains(peer)) return;
    peer->received += bytes;
    const std::string_view received(peer->buffer.data(), peer->received);
    // A browser's spare connection that it closes unused, or one that
    // failed, is not the callback: the listener waits on for that.
    if (error == asio::error::eof) return peer->received == 0 ? drop(peer) : judge(peer, received);
    if (error) return drop(peer);
    if (oauth_request_line_complete(received)) return judge(peer, received);
    read_more(peer);
  }

  // Closes a connection that brought no request line, unanswered.
  void drop(const PeerPtr& peer) {
    if (!peers_.erase(peer)) return;
    close(*peer);
    accept_next();
  }

  void judge(const PeerPtr& peer, std::string_view received) {
    if (auto target = oauth_callback_target(received)) {
      return respond(peer, oauth_status_ok, login_success_page(),
                     Outcome{oauth_callback_event, event_payload(request_id_, "url", redirect_uri_ + *target)});
    }
    respond(peer, oauth_status_bad_request, std::string(oauth_invalid_callback_body),
            error_outcome("OAuth loopback received invalid request"));
  }

  // The first request line decides: nothing more is accepted, the other
  // connections are closed unanswered, and this one gets the whole
  // response before the task ends with `outcome`. A failed write, or one
  // that takes nothing, ends the writing but not the task.
  void respond(const PeerPtr& peer, std::string_view status, const std::string& body, Outcome outcome) {
    phase_ = Phase::responding;
    deadline_.cancel();
    std::error_code ignored;
    listener_.cancel(ignored);
    peers_.erase(peer);
    close_peers();
    peer->read_deadline.cancel();
    answered_ = peer;
    response_ = oauth_loopback_response(status, body);
    outcome_ = std::move(outcome);
    send_rest();
  }

  void send_rest() {
    // MSG_NOSIGNAL: a browser that has gone makes the write fail instead of
    // ending the process with SIGPIPE.
    answered_->socket.async_send(asio::buffer(response_.data() + sent_, response_.size() - sent_), MSG_NOSIGNAL,
                                 [self = shared_from_this()](const std::error_code& error, std::size_t bytes) {
                                   self->sent_ += bytes;
                                   if (error || bytes == 0 || self->sent_ == self->response_.size()) {
                                     return self->after_response();
                                   }
                                   self->send_rest();
                                 });
  }

  void after_response() {
    std::error_code ignored;
    answered_->socket.shutdown(tcp::socket::shutdown_send, ignored);
    end(std::move(outcome_));
  }

  // Where no request was answered the listener and every connection are
  // closed first, so that the port refuses connections by the time the
  // pages hear of it; otherwise the event goes out first, then the answered
  // connection and the listener are closed.
  void end(Outcome outcome) {
    std::error_code ignored;
    if (phase_ == Phase::listening) {
      listener_.close(ignored);
      close_peers();
    }
    phase_ = Phase::ended;
    deadline_.cancel();
    app_.emit(outcome.event, std::move(outcome.payload));
    if (answered_) close(*answered_);
    listener_.close(ignored);
  }

  static void close(Peer& peer) {
    std::error_code ignored;
    peer.read_deadline.cancel();
    peer.socket.close(ignored);
  }

  void close_peers() {
    for (const auto& peer : peers_) close(*peer);
    peers_.clear();
  }

  Outcome error_outcome(std::string message) const {
    return Outcome{oauth_error_event, event_payload(request_id_, "message", message)};
  }

  shell::AppHandle& app_;
  tcp::acceptor listener_;
  asio::steady_timer deadline_;
  const std::string request_id_;
  const std::string redirect_uri_;
  const OAuthLoopbackTimes times_;
  Phase phase_ = Phase::listening;
  bool accepting_ = false;
  std::set<PeerPtr> peers_;
  PeerPtr answered_;
  std::string response_;
  std::size_t sent_ = 0;
  Outcome outcome_;
};

}  // namespace

void start_oauth_loopback_task(shell::AppHandle& app, tcp::acceptor listener, std::string request_id,
                               std::string redirect_uri, OAuthLoopbackTimes times) {
  std::make_shared<OAuthLoopbackTask>(app, std::move(listener), std::move(request_id), std::move(redirect_uri),
                                      times)
      ->start();
}

}  // namespace tavro::sign_in
