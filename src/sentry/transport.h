// The transport: hands envelopes to the endpoint from a thread of its own,
// so that capturing a report never waits on the network.
//
// Guaranteed: send() never blocks; bodies go out one at a time in the order
// given; `done` is called once per body, on the transport's thread (or on
// the caller's when the body is refused because the queue is full or the
// transport is shut down). flush() and shutdown() return within their
// time-out, whatever the endpoint does. After shutdown() every send is
// refused.
// Not guaranteed: a body that fails is not tried again.
// Threads: every method may be called from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "sentry/dsn.h"

namespace tavro::sentry {

// Whether the endpoint took the body (it answered with a 2xx status).
using SendDone = std::function<void(bool delivered)>;

class Transport {
 public:
  virtual ~Transport() = default;
  virtual void send(std::string body, SendDone done = {}) = 0;
  // Waits until every body given so far has been sent or has failed; false
  // when some are still queued or under way at the time-out.
  virtual bool flush(std::chrono::milliseconds timeout) = 0;
  // flush(timeout), then the bodies still queued are dropped, one under way
  // is abandoned and the thread ends. Returns what the flush returned.
  virtual bool shutdown(std::chrono::milliseconds timeout) = 0;
};

// At most this many bodies wait; more are refused.
inline constexpr std::size_t kTransportQueueLimit = 100;

// Posts each body to the DSN's envelope address over libcurl.
std::unique_ptr<Transport> make_curl_transport(Dsn dsn);

}  // namespace tavro::sentry
