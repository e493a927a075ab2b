// Test helper: a TCP listener on 127.0.0.1 at a port the system picks, for
// the fake servers. Each accepted connection is served by `serve(fd)` on a
// thread of its own; the listener owns the descriptor and closes it after
// `serve` returns.
//
// Guaranteed: stop() (and destruction) stops accepting, shuts every open
// connection down so that blocked reads and writes in `serve` fail, joins
// every thread and closes every descriptor. An owner whose `serve` also
// waits on conditions of its own wakes those before calling stop().
// Thread rule: `serve` runs on the listener's threads; port() and stop()
// may be called from any thread but the listener's own.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include "base/mutex.h"

namespace tavro::testing_support {

class LoopbackListener {
 public:
  using Serve = std::function<void(int fd)>;

  // Throws std::runtime_error naming `who` when it cannot listen.
  LoopbackListener(std::string_view who, Serve serve);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }
  void stop();

 private:
  void accept_loop();

  Serve serve_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  base::Mutex mutex_;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<int> open_ GUARDED_BY(mutex_);
  std::vector<std::thread> workers_ GUARDED_BY(mutex_);
};

}  // namespace tavro::testing_support
