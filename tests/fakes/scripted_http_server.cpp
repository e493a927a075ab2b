/*
 * Plays back prepared HTTP replies, one per connection. A ScriptedReply collects a head and a list
 * of steps; the server's handler reads a request, records it, asks the script for a reply and
 * carries out its steps in order. Handlers and test methods share one State, guarded by a single
 * mutex, and one condition variable announces new requests, holds, releases and shutdown. A test
 * that wants to free a held reply should wait for the hold first and then call release.
 */
#include "tests/fakes/scripted_http_server.h"

#include <condition_variable>
#include <mutex>

#include "tests/support/http_wire.h"
#include "tests/support/loopback_listener.h"

namespace tavro::fakes {
namespace {

std::string stock_reason(int code) {
  switch (code) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

ScriptedReply ScriptedReply::status(int code, std::string reason) {
  ScriptedReply reply;
  reply.code_ = code;
  reply.reason_ = reason.empty() ? stock_reason(code) : std::move(reason);
  return reply;
}

// The hold is already the first step here, so steps added by the caller run only after a release.
ScriptedReply ScriptedReply::silence() {
  ScriptedReply reply;
  reply.sends_head_ = false;
  reply.hold();
  return reply;
}

ScriptedReply& ScriptedReply::header(std::string name, std::string value) {
  headers_.emplace_back(std::move(name), std::move(value));
  return *this;
}

// The length header is added at once and covers these bytes only. Bytes added later with send()
// are not counted in it, which lets a script send more than it announced.
ScriptedReply& ScriptedReply::body(std::string bytes) {
  header("Content-Length", std::to_string(bytes.size()));
  return send(std::move(bytes));
}

ScriptedReply& ScriptedReply::send(std::string bytes) {
  steps_.emplace_back(Send{std::move(bytes)});
  return *this;
}

// Pauses go between pieces, not before the first or after the last: 8 bytes with a piece of 3
// become 3, pause, 3, pause, 2. `piece` must be at least 1, or the loop would not advance.
ScriptedReply& ScriptedReply::trickle(const std::string& bytes, std::size_t piece, std::chrono::milliseconds gap) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (at != 0) pause(gap);
    send(bytes.substr(at, piece));
  }
  return *this;
}

ScriptedReply& ScriptedReply::pause(std::chrono::milliseconds length) {
  steps_.emplace_back(Pause{length});
  return *this;
}

ScriptedReply& ScriptedReply::hold() {
  steps_.emplace_back(Hold{});
  return *this;
}

std::string ScriptedReply::head() const {
  if (!sends_head_) return {};
  std::string out = "HTTP/1.1 " + std::to_string(code_) + " " + reason_ + "\r\n";
  for (const auto& [name, value] : headers_) out += name + ": " + value + "\r\n";
  return out + "Connection: close\r\n\r\n";
}

struct ScriptedHttpServer::State {
  Script script;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<HttpRequest> requests;
  std::uint64_t releases = 0;
  std::size_t holds = 0;
  bool stopping = false;

  // Waits for `length` or the server's end; false at the end.
  bool pause(std::chrono::milliseconds length) {
    std::unique_lock lock(mutex);
    // wait_for gives back the value of `stopping`, so a full pause yields true and a shutdown cuts
    // it short with false.
    return !changed.wait_for(lock, length, [&] { return stopping; });
  }
  bool hold() {
    std::unique_lock lock(mutex);
    ++holds;
    changed.notify_all();
    // The release count is noted under the same lock that announces the hold. A test that has seen
    // the hold can therefore release it without a gap, while a release made before the hold began
    // does not free it.
    const std::uint64_t seen = releases;
    changed.wait(lock, [&] { return stopping || releases != seen; });
    return !stopping;
  }

  void serve(int fd) {
    std::string buffer;
    if (auto request = testing_support::read_http_request(fd, buffer)) {
      {
        std::lock_guard lock(mutex);
        requests.push_back(*request);
      }
      changed.notify_all();
      // The script runs without the mutex, so it may itself call methods such as requests() that
      // take it.
      const ScriptedReply reply = script(*request);
      bool open = testing_support::send_all(fd, reply.head());
      for (const auto& step : reply.steps()) {
        // A failed send or a shutdown during a pause or hold leaves the remaining steps undone.
        if (!open) break;
        if (const auto* send = std::get_if<ScriptedReply::Send>(&step)) open = testing_support::send_all(fd, send->bytes);
        if (const auto* pause = std::get_if<ScriptedReply::Pause>(&step)) open = this->pause(pause->length);
        if (std::holds_alternative<ScriptedReply::Hold>(step)) open = hold();
      }
    }
  }
};

ScriptedHttpServer::ScriptedHttpServer(Script script) : state_(std::make_shared<State>()) {
  state_->script = std::move(script);
  // The listener is created last because a connection may reach the handler at once, and the
  // handler needs the script in place. It uses the State through a plain pointer, so the State
  // must outlive the listener's threads.
  listener_ = std::make_unique<testing_support::LoopbackListener>(
      "scripted HTTP server", [state = state_.get()](int fd) { state->serve(fd); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  {
    std::lock_guard lock(state_->mutex);
    // The flag is set and announced before the listener is stopped; otherwise a handler sitting in
    // a hold would have nothing to wake it.
    state_->stopping = true;
  }
  state_->changed.notify_all();
  listener_->stop();
}

std::uint16_t ScriptedHttpServer::port() const { return listener_->port(); }

std::string ScriptedHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::vector<HttpRequest> ScriptedHttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

bool ScriptedHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  // Counts all requests since the server started, not those since this call. The result is false
  // if the limit passes first.
  return state_->changed.wait_for(lock, limit, [&] { return state_->requests.size() >= count; });
}

bool ScriptedHttpServer::wait_for_holds(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  // `holds` is a running total that a release does not lower, so the second hold of a test is
  // awaited with a count of 2.
  return state_->changed.wait_for(lock, limit, [&] { return state_->holds >= count; });
}

void ScriptedHttpServer::release() {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->releases;
  }
  state_->changed.notify_all();
}

}  // namespace tavro::fakes
