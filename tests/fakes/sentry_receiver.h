// A crash-report endpoint on 127.0.0.1: takes envelopes as the Sentry
// protocol posts them ("POST /api/<project>/envelope/" with the public key
// in X-Sentry-Auth), keeps their items and answers 200. A request with the
// wrong path, key or content type, or a body that is not an envelope, is
// answered 400 and counted as rejected.
//
// Guaranteed: an envelope is kept before its answer is sent, so once a
// client has its answer, the items are there to see.
// Threads: runs on threads of its own, stopped and joined when destroyed;
// every method may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace tavro::testing_support {
class LoopbackListener;
}

namespace tavro::fakes {

struct ReceivedItem {
  std::string type;
  json::Value payload;
};

struct ReceivedEnvelope {
  json::Value header;
  std::vector<ReceivedItem> items;
};

// The member at `path` (object keys, outermost first) of a received
// payload; throws std::out_of_range naming the first key that is missing.
const json::Value& member_at(const json::Value& value, std::initializer_list<std::string_view> path);

class FakeSentryReceiver {
 public:
  static constexpr std::string_view kPublicKey = "0123456789abcdef0123456789abcdef";
  static constexpr std::string_view kProjectId = "42";

  FakeSentryReceiver();
  ~FakeSentryReceiver();
  FakeSentryReceiver(const FakeSentryReceiver&) = delete;
  FakeSentryReceiver& operator=(const FakeSentryReceiver&) = delete;

  std::uint16_t port() const;
  // "http://<public key>@127.0.0.1:<port>/<project>".
  std::string dsn() const;

  std::vector<ReceivedEnvelope> envelopes() const;
  // The payloads of the items of type "event", in arrival order.
  std::vector<json::Value> events() const;
  // The payloads of the items of type "session", in arrival order.
  std::vector<json::Value> sessions() const;
  int rejected() const;

  // Waits up to `limit` for at least `count` events (sessions); true when
  // they came.
  bool wait_for_events(std::size_t count, std::chrono::milliseconds limit) const;
  bool wait_for_sessions(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::unique_ptr<testing_support::LoopbackListener> listener_;
};

}  // namespace tavro::fakes
