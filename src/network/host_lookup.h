#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavro::network {

// The addresses a host name stands for, in the system resolver's order, or
// the resolver's error text.
using ResolvedAddresses = std::expected<std::vector<asio::ip::tcp::endpoint>, std::string>;

// One lookup of a host name by the system resolver, which cannot be
// interrupted: it runs on a thread of its own, so that giving up on it never
// waits for it. The answer is posted to the executor given at construction,
// unless the lookup is abandoned first; until then the lookup counts as
// outstanding work of that executor's context.
class HostLookup {
 public:
  using Done = std::function<void(ResolvedAddresses)>;

  // Starts the lookup of `host` (a name, used as given) for TCP on `port`.
  // `done` runs on `executor` at most once. Throws std::system_error when
  // no thread can be started.
  HostLookup(const asio::any_io_executor& executor, std::string host, std::uint16_t port, Done done);
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  // Abandons the lookup.
  ~HostLookup();

  // After this returns, `done` is never called and the lookup no longer
  // refers to the executor; the lookup's thread ends on its own once the
  // resolver returns. Safe to call more than once.
  void abandon();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tavro::network
