/*
 * Tests whether a TCP connection to a host and port can be made within a time limit, as one task
 * driven by the set's io_context. A posted start() checks the input, arms the deadline and takes
 * the addresses from a literal or a lookup; connect_next() then tries them in turn. Success,
 * failure, timeout and an escaped exception all go through end(), which reports the first of them
 * and turns later handlers into no-ops. The handlers share the probe's fields without a lock, so
 * they must not run concurrently.
 */
#include "network/tcp_probe.h"

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/white_space.h"
#include "network/host_lookup.h"

namespace tavro::network {
namespace {

class TcpProbe final : public RunningProbe {
  // Wraps a handler so that an exception escaping it ends this probe's task
  // abnormally instead of unwinding through the loop.
  template <typename Handler>
  auto guarded(Handler handler) {
    // The exception becomes the unexpected side of ProbeTaskEnd, whereas a failed connection is an
    // ordinary outcome with an error text. If the probe has already ended, end() drops it.
    return [this, handler = std::move(handler)](auto&&... args) mutable {
      try {
        handler(std::forward<decltype(args)>(args)...);
      } catch (...) {
        end(std::unexpected(describe_task_failure(std::current_exception())));
      }
    };
  }

 public:
  TcpProbe(asio::io_context& context, ProbeFinish finish, std::string label, std::string host,
           std::uint16_t port, std::chrono::milliseconds timeout)
      : context_(context),
        finish_(std::move(finish)),
        label_(std::move(label)),
        host_(std::move(host)),
        port_(port),
        timeout_(timeout),
        deadline_(context),
        socket_(context) {
    // Posting defers start() until the loop runs, so finish_ is not called from inside the
    // constructor, even for an empty host.
    asio::post(context_, guarded([this] { start(); }));
  }

  // Pending handlers hold `this`, but they are only ever run by the set's
  // loop, which no longer runs once probes are being destroyed.
  ~TcpProbe() override { stop(); }

 private:
  void start() {
    const std::string host{base::trim_unicode_white_space(host_)};
    if (host.empty()) return end_with("empty host");
    if (port_ == 0) return end_with("invalid port");
    // A C string is what the resolver sees; it would silently cut the name.
    if (host.find('\0') != std::string::npos) return end_with("host contains a NUL character");

    // Armed before the paths split, since both the literal and the lookup rely on it.
    deadline_.expires_after(timeout_);
    deadline_.async_wait(guarded([this](const std::error_code& error) {
      // A cancelled wait arrives with an error, but one that expired just before the cancel can
      // still arrive without; ended_ catches that.
      if (!error && !ended_) end_with("timeout");
    }));

    std::error_code not_literal;
    const auto literal = asio::ip::make_address(host, not_literal);
    if (!not_literal) {
      addresses_.emplace_back(literal, port_);
      return connect_next();
    }
    lookup_ = std::make_unique<HostLookup>(
        context_.get_executor(), host, port_,
        guarded([this](ResolvedAddresses found) { on_resolved(std::move(found)); }));
  }

  void on_resolved(ResolvedAddresses found) {
    if (ended_) return;
    if (!found) return end_with(std::move(found.error()));
    // An empty list has to stop here, or connect_next() would end with a blank last_error_.
    if (found->empty()) return end_with("could not resolve to any address");
    addresses_ = std::move(*found);
    connect_next();
  }

  // Starts one attempt and returns; its completion handler calls this again after a failure. With
  // two addresses of which the first refuses, next_address_ goes 0, 1, 2 and the second attempt
  // decides the outcome.
  void connect_next() {
    while (next_address_ < addresses_.size()) {
      const auto endpoint = addresses_[next_address_++];
      std::error_code error;
      // The socket may still be open from the previous attempt, and open() fails on an open
      // socket. The next address may also need the other IP version.
      socket_.close(error);
      socket_.open(endpoint.protocol(), error);
      if (error) {
        last_error_ = error.message();
        continue;
      }
      socket_.async_connect(endpoint, guarded([this](const std::error_code& error) {
        // stop() closes the socket, which completes a pending connect with an error; without this
        // test a timeout would go on to the next address.
        if (ended_) return;
        if (!error) return end(ConnectivityProbeOutcome{label_, std::nullopt});
        last_error_ = error.message();
        connect_next();
      }));
      return;
    }
    end_with(last_error_);
  }

  void end_with(std::string error) { end(ConnectivityProbeOutcome{label_, std::move(error)}); }

  void end(ProbeTaskEnd outcome) {
    if (ended_) return;
    // Set before finish_ is called, so that nothing that happens from here on can report a second
    // outcome.
    ended_ = true;
    stop();
    finish_(std::move(outcome));
  }

  // Closes the connection (a made one included: nothing is sent), cancels the
  // deadline and gives up any lookup still running.
  void stop() {
    std::error_code ignored;
    deadline_.cancel();
    socket_.close(ignored);
    // Null for IP literals and for input rejected before the lookup.
    if (lookup_) lookup_->abandon();
  }

  asio::io_context& context_;
  ProbeFinish finish_;
  std::string label_;
  std::string host_;
  std::uint16_t port_;
  std::chrono::milliseconds timeout_;
  asio::steady_timer deadline_;
  asio::ip::tcp::socket socket_;
  std::unique_ptr<HostLookup> lookup_;
  std::vector<asio::ip::tcp::endpoint> addresses_;
  std::size_t next_address_ = 0;
  std::string last_error_;
  bool ended_ = false;
};

}  // namespace

void connectivity_probe_tcp(ProbeSet& set, std::string host, std::uint16_t port, std::string label,
                            std::chrono::milliseconds timeout) {
  // The lambda captures by reference and moves from the arguments, so it relies on set.start()
  // calling it once, before returning.
  set.start([&](asio::io_context& context, ProbeFinish finish) {
    return std::make_unique<TcpProbe>(context, std::move(finish), std::move(label), std::move(host),
                                      port, timeout);
  });
}

}  // namespace tavro::network
