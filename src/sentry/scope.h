// The scope: what the client adds to every event it captures, the tags and
// the newest breadcrumbs.
//
// Guaranteed: at most `max_breadcrumbs` breadcrumbs are kept, the oldest
// dropped first; an event's own tags win over the scope's.
// Threads: one scope is shared by every thread; each method takes its lock.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "sentry/protocol.h"

namespace tavro::sentry {

class Scope {
 public:
  explicit Scope(std::size_t max_breadcrumbs) : max_breadcrumbs_(max_breadcrumbs) {}

  void set_tag(std::string key, std::string value);
  void add_breadcrumb(Breadcrumb crumb);
  // The scope's tags where the event has none of that key, and the scope's
  // breadcrumbs after the event's own.
  void apply(Event& event) const;

 private:
  const std::size_t max_breadcrumbs_;
  mutable std::mutex mutex_;
  StringMap tags_;
  std::deque<Breadcrumb> breadcrumbs_;
};

}  // namespace tavro::sentry
