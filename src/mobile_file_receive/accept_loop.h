// The accept thread: polls the non-blocking listener, counts each phone it
// accepts and serves it on a detached thread of its own.
//
// Guaranteed: at most the limits' most_connections phones are connected at
// once: a connection beyond them is closed before anything else is done for
// it ("tcp client refused addr=… reason=too many connections"). Only peers
// on the local network are served: a peer that is neither loopback
// (127.0.0.0/8) nor inside the subnet of an up interface is closed before it
// is counted ("tcp client refused addr=… reason=not on the local network",
// or the reason the interfaces could not be read). The stop flag
// is read before every accept attempt; with nothing pending the loop sleeps
// 100 ms, so a stop ends it within about that long. Transient accept errors
// (the connection-level ones accept(2) lists, and exhausted descriptors or
// memory) wait the same pause and try again; any other error ends accepting
// for good with the status stopped and "Mobile receive listener failed: …".
// The listener is closed when the loop ends.
// Threads: the accept thread; the connection threads it starts are never
// joined and end by themselves (connection.h).
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>

#include "mobile_file_receive/app_link.h"
#include "mobile_file_receive/service.h"
#include "mobile_file_receive/status.h"
#include "platform/network_interfaces.h"

namespace tavro::mobile_file_receive {

inline constexpr std::chrono::milliseconds kAcceptPause{100};

struct AcceptContext {
  int listener = -1;  // owned; non-blocking
  std::shared_ptr<std::atomic<bool>> stop_flag;
  std::shared_ptr<MobileReceiveCounters> counters;
  std::shared_ptr<StatusCell> status;
  std::shared_ptr<AppLink> app;
  std::filesystem::path audio_dir;
  std::shared_ptr<platform::NetworkInterfaces> interfaces;
  MobileReceiveLimits limits;
};

void mobile_receive_accept_loop(AcceptContext context);

// True for a peer the receiver serves: loopback, or inside the subnet of one
// of the up interfaces. Network byte order. The error is why the interfaces
// could not be read (then only loopback is known to be local).
std::expected<bool, std::string> is_local_peer(in_addr_t peer, const platform::NetworkInterfaces& interfaces);

// Whether an accept error is one to wait out rather than end accepting.
bool is_transient_accept_error(int error);

}  // namespace tavro::mobile_file_receive
