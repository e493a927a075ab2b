#include "lib/oauth_loopback_task.h"

#include <sys/socket.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "base/os_error.h"
#include "json/writer.h"
#include "lib/login_success_page.h"
#include "lib/oauth_request.h"
#include "lib/oauth_response.h"

namespace tavro::lib {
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

// All handlers run on the listener's strand, one at a time, so the task's
// members need no lock. Each pending operation holds the task alive.
class OAuthLoopbackTask : public std::enable_shared_from_this<OAuthLoopbackTask> {
 public:
  OAuthLoopbackTask(shell::AppHandle& app, tcp::acceptor listener, std::string request_id,
                    std::string redirect_uri, OAuthLoopbackTimes times)
      : app_(app),
        listener_(std::move(listener)),
        connection_(listener_.get_executor()),
        deadline_(listener_.get_executor()),
        request_id_(std::move(request_id)),
        redirect_uri_(std::move(redirect_uri)),
        times_(times) {}

  void start() {
    asio::post(listener_.get_executor(), [self = shared_from_this()] { self->accept(); });
  }

 private:
  enum class Phase { accepting, reading, responding, ended };

  struct Outcome {
    std::string_view event;
    std::string payload;
  };

  void accept() {
    started_ = Clock::now();
    arm_deadline(started_ + times_.accept_timeout);
    listener_.async_accept(connection_, [self = shared_from_this()](const std::error_code& error) {
      self->on_accepted(error);
    });
  }

  void on_accepted(const std::error_code& error) {
    if (phase_ != Phase::accepting) return;
    if (error) return end(error_outcome("OAuth loopback accept failed: " + base::os_error_text(error)));
    phase_ = Phase::reading;
    arm_deadline(std::min(Clock::now() + times_.read_timeout, started_ + times_.accept_timeout));
    read_more();
  }

  void arm_deadline(Clock::time_point at) {
    deadline_.expires_at(at);
    deadline_.async_wait([self = shared_from_this(), phase = phase_](const std::error_code& error) {
      if (!error && self->phase_ == phase) self->on_deadline();
    });
  }

  void on_deadline() {
    if (phase_ == Phase::accepting) return end(error_outcome("OAuth loopback timeout"));
    // A connection that has not sent its request line in time: it gets the
    // same answer as any request the listener does not take.
    std::error_code ignored;
    connection_.cancel(ignored);
    respond(oauth_status_bad_request, std::string(oauth_invalid_callback_body),
            error_outcome("OAuth loopback read failed: timed out"));
  }

  void read_more() {
    connection_.async_read_some(
        asio::buffer(buffer_.data() + received_, buffer_.size() - received_),
        [self = shared_from_this()](const std::error_code& error, std::size_t bytes) { self->on_read(error, bytes); });
  }

  void on_read(const std::error_code& error, std::size_t bytes) {
    if (phase_ != Phase::reading) return;
    received_ += bytes;
    const std::string_view received(buffer_.data(), received_);
    if (error == asio::error::eof) {
      if (received_ == 0) {
        return respond(oauth_status_bad_request, std::string(oauth_invalid_callback_body),
                       error_outcome("OAuth loopback received empty request"));
      }
      return judge(received);
    }
    if (error) return end(error_outcome("OAuth loopback read failed: " + base::os_error_text(error)));
    if (oauth_request_line_complete(received)) return judge(received);
    read_more();
  }

  void judge(std::string_view received) {
    if (auto target = oauth_callback_target(received)) {
      return respond(oauth_status_ok, login_success_page(),
                     Outcome{oauth_callback_event, event_payload(request_id_, "url", redirect_uri_ + *target)});
    }
    respond(oauth_status_bad_request, std::string(oauth_invalid_callback_body),
            error_outcome("OAuth loopback received invalid request"));
  }

  // Writes the whole response, then ends with `outcome`. A failed write, or
  // one that takes nothing, ends the writing but not the task.
  void respond(std::string_view status, const std::string& body, Outcome outcome) {
    phase_ = Phase::responding;
    deadline_.cancel();
    response_ = oauth_loopback_response(status, body);
    outcome_ = std::move(outcome);
    send_rest();
  }

  void send_rest() {
    // MSG_NOSIGNAL: a browser that has gone makes the write fail instead of
    // ending the process with SIGPIPE.
    connection_.async_send(asio::buffer(response_.data() + sent_, response_.size() - sent_), MSG_NOSIGNAL,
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
    connection_.shutdown(tcp::socket::shutdown_send, ignored);
    end(std::move(outcome_));
  }

  // Where nothing was accepted the listener is closed first, so that the
  // port refuses connections by the time the pages hear of it; otherwise the
  // event goes out first, then the connection and the listener are closed.
  void end(Outcome outcome) {
    std::error_code ignored;
    if (phase_ == Phase::accepting) listener_.close(ignored);
    phase_ = Phase::ended;
    deadline_.cancel();
    app_.emit(outcome.event, std::move(outcome.payload));
    connection_.close(ignored);
    listener_.close(ignored);
  }

  Outcome error_outcome(std::string message) const {
    return Outcome{oauth_error_event, event_payload(request_id_, "message", message)};
  }

  shell::AppHandle& app_;
  tcp::acceptor listener_;
  tcp::socket connection_;
  asio::steady_timer deadline_;
  const std::string request_id_;
  const std::string redirect_uri_;
  const OAuthLoopbackTimes times_;
  Phase phase_ = Phase::accepting;
  Clock::time_point started_;
  // Zero-filled; only the bytes received are looked at.
  std::array<char, oauth_request_read_limit> buffer_{};
  std::size_t received_ = 0;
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

}  // namespace tavro::lib
