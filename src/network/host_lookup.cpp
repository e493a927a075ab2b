/*
 * Runs a blocking getaddrinfo call on a detached thread and posts the converted result to the
 * caller's executor. The thread and the HostLookup object share one mutex-guarded state, which
 * holds the executor and the callback. Whichever side locks it first decides: the thread posts the
 * answer and lets go of the executor, or abandon clears both and the thread drops its result.
 */
#include "network/host_lookup.h"

#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/mutex.h"

namespace tavro::network {

struct HostLookup::Shared {
  base::Mutex mutex;
  // Both are cleared on abandon, so that the thread keeps nothing of a loop
  // that may be gone by the time the resolver returns.
  std::optional<asio::any_io_executor> executor GUARDED_BY(mutex);
  Done done GUARDED_BY(mutex);
};

namespace {

ResolvedAddresses resolve(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (status != 0) {
    // EAI_SYSTEM only says that the reason is in errno; gai_strerror has no detail for it.
    if (status == EAI_SYSTEM) return std::unexpected(std::system_category().message(errno));
    return std::unexpected(std::string{::gai_strerror(status)});
  }
  std::vector<asio::ip::tcp::endpoint> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    asio::ip::tcp::endpoint endpoint;
    if (entry->ai_addrlen > endpoint.capacity()) continue;
    std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
    endpoint.resize(entry->ai_addrlen);
    // The lookup passed no service name, so the resolver's entries carry port 0 until this sets
    // it.
    endpoint.port(port);
    addresses.push_back(endpoint);
  }
  ::freeaddrinfo(found);
  return addresses;
}

}  // namespace

HostLookup::HostLookup(const asio::any_io_executor& executor, std::string host, std::uint16_t port,
                       Done done)
    : shared_(std::make_shared<Shared>()) {
  {
    base::MutexLock lock{shared_->mutex};
    // Tracking outstanding work keeps the context's run from returning while the resolver is still
    // busy.
    shared_->executor = asio::prefer(executor, asio::execution::outstanding_work.tracked);
    shared_->done = std::move(done);
  }
  // The thread captures the shared state, not `this`, because it can outlive the HostLookup.
  std::thread([shared = shared_, host = std::move(host), port] {
    auto answer = resolve(host, port);
    base::MutexLock lock{shared->mutex};
    // An empty executor means abandon came first. The lock is held through the post, so the
    // executor cannot be reset in between.
    if (!shared->executor) return;
    asio::post(*shared->executor, [done = std::move(shared->done), answer = std::move(answer)]() mutable {
      done(std::move(answer));
    });
    shared->executor.reset();
  }).detach();
}

HostLookup::~HostLookup() { abandon(); }

void HostLookup::abandon() {
  base::MutexLock lock{shared_->mutex};
  shared_->executor.reset();
  shared_->done = nullptr;
}

}  // namespace tavro::network
