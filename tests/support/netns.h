// Test helper: the network namespaces that scripts/netns-run.sh makes for
// tests that bind port 8080 or 5353 (see that script): this process runs in
// the desktop's namespace, and each link's peer end is in a phone's
// namespace, held by a process whose pid the script hands over.
//
// Guaranteed: require_test_network_namespace() refuses (the program ends
// with a message and status 1) unless this process runs in a network
// namespace other than that of process 1, every interface in it is loopback
// or one of the script's links, and every phone's namespace is yet another
// one. Nothing here creates namespaces.
// Threads: PeerNamespace::run switches only the thread it creates.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace tavro::testing_support {

struct PeerLink {
  pid_t phone_pid = 0;
  std::string desktop_interface;  // "tvd0"
  std::string desktop_address;    // "10.77.0.1"
  std::string phone_interface;    // "tvp0"
  std::string phone_address;      // "10.77.0.2"
};

void require_test_network_namespace();

// The links of this test namespace (TAVRO_TEST_LINKS), in order.
const std::vector<PeerLink>& test_links();

// Runs code and tools in a phone's namespace.
class PeerNamespace {
 public:
  explicit PeerNamespace(pid_t holder) : holder_(holder) {}

  // Runs `f` on a thread of its own that has entered the namespace, and
  // waits for it; sockets it creates belong to the namespace.
  void run(const std::function<void()>& f) const;

  // Runs a tool in the namespace (nsenter -n), keeping what it wrote.
  CommandOutput command(const std::vector<std::string>& argv) const;

  pid_t holder() const { return holder_; }

 private:
  pid_t holder_;
};

}  // namespace tavro::testing_support
