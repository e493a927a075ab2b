// A scripted HTTP/1.1 server on 127.0.0.1 for the download tests: each
// request is answered by a script the test gives, step by step (the head,
// bytes, pauses, a hold until the test releases it, an early close), so a
// test can make the server resume, refuse a range, stall or hang up.
//
// Guaranteed: every connection carries one request and is closed after its
// reply's last step ("Connection: close" is part of every head). Requests
// are recorded in arrival order before their script runs. Destroying the
// server ends every held or pausing reply at once and joins its threads.
// Thread rule: the server runs its own threads; its methods may be called
// from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tests/support/http_wire.h"

namespace tavro::testing_support {
class LoopbackListener;
}

namespace tavro::fakes {

using testing_support::HttpRequest;

class ScriptedReply {
 public:
  struct Send {
    std::string bytes;
  };
  struct Pause {
    std::chrono::milliseconds length;
  };
  struct Hold {};
  using Step = std::variant<Send, Pause, Hold>;

  // A head "HTTP/1.1 <code> <reason>" (a stock reason when none is given).
  static ScriptedReply status(int code, std::string reason = "");
  // No head at all: the connection stays open and silent until released.
  static ScriptedReply silence();
  ScriptedReply& header(std::string name, std::string value);
  // Content-Length of `bytes`, then the bytes.
  ScriptedReply& body(std::string bytes);
  // The bytes after the head as they are (with no length of their own, or
  // with one set by header()).
  ScriptedReply& send(std::string bytes);
  // The bytes in pieces of `piece` bytes with `gap` between them.
  ScriptedReply& trickle(const std::string& bytes, std::size_t piece, std::chrono::milliseconds gap);
  ScriptedReply& pause(std::chrono::milliseconds length);
  // Waits, the connection open and silent, until ScriptedHttpServer::release.
  ScriptedReply& hold();

  // The head's bytes; empty for silence().
  std::string head() const;
  const std::vector<Step>& steps() const { return steps_; }

 private:
  bool sends_head_ = true;
  int code_ = 200;
  std::string reason_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::vector<Step> steps_;
};

class ScriptedHttpServer {
 public:
  using Script = std::function<ScriptedReply(const HttpRequest&)>;

  explicit ScriptedHttpServer(Script script);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = "/") const;

  std::vector<HttpRequest> requests() const;
  // Waits up to `limit` until `count` requests have arrived.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;
  // Waits up to `limit` until replies have reached a hold step `count`
  // times in all.
  bool wait_for_holds(std::size_t count, std::chrono::milliseconds limit) const;
  // Lets every reply now holding go on with its next step.
  void release();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<testing_support::LoopbackListener> listener_;
};

}  // namespace tavro::fakes
