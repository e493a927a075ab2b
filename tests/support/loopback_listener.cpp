/*
 * Accepts connections on one thread and runs serve_ for each on another, with stop() bringing them
 * to an end. The mutex guards stopping_, the open descriptors and the worker threads, and
 * stopping_ decides who closes a served descriptor: the worker before it is set, stop()
 * afterwards. A one-byte write to a pipe wakes the accept loop out of its poll.
 */
#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tavro::testing_support {

LoopbackListener::LoopbackListener(std::string_view who, Serve serve) : serve_(std::move(serve)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Port 0 lets the system choose, and getsockname writes the choice back into address for port_
  // below.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    for (int fd : {listener_, wake_[0], wake_[1]})
      if (fd >= 0) ::close(fd);
    throw std::runtime_error(std::string(who) + ": cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackListener::~LoopbackListener() { stop(); }

void LoopbackListener::accept_loop() {
  for (;;) {
    pollfd waits[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) continue;
    if (waits[1].revents != 0) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    base::MutexLock lock(mutex_);
    // A connection may be accepted after stop() has gone through open_; it would miss the
    // shutdown, so it is closed here unserved.
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_.push_back(fd);
    workers_.emplace_back([this, fd] {
      serve_(fd);
      base::MutexLock done(mutex_);
      // After stop() began the descriptor is stop()'s to close.
      if (stopping_) return;
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
      open_.erase(std::find(open_.begin(), open_.end(), fd));
    });
  }
}

void LoopbackListener::stop() {
  if (!acceptor_.joinable()) return;
  {
    base::MutexLock lock(mutex_);
    stopping_ = true;
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  const char quit = 'q';
  (void)!::write(wake_[1], &quit, 1);
  acceptor_.join();
  std::vector<std::thread> workers;
  std::vector<int> open;
  {
    base::MutexLock lock(mutex_);
    workers.swap(workers_);
    open.swap(open_);
  }
  // Joined without the lock, since a finishing worker takes mutex_ itself. Closing waits until
  // after the joins so that no descriptor number is reused while serve_ may still use it.
  for (auto& worker : workers) worker.join();
  for (int fd : open) ::close(fd);
  for (int fd : {listener_, wake_[0], wake_[1]})
    if (fd >= 0) ::close(fd);
  listener_ = wake_[0] = wake_[1] = -1;
}

}  // namespace tavro::testing_support
