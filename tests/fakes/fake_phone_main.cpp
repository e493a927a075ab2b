// The fake phone as a program, for the real-program tests: run inside the
// phone's namespace (nsenter -n), it sends one file to the desktop and
// prints the ready reply.
//   fake_phone <desktop address> <file name> <transfer id> <content file>
//   fake_phone --discover <phone address> <file name> <transfer id> <content file> [<seconds>]
// With --discover it first finds the desktop as the phone app does: a
// question for the receiver's service type to the mDNS group from the
// phone's address, and the answer's SRV and A records give the address and
// port to send to (written to the error stream as "found <address>:<port>");
// its header carries the recording's length in seconds when one is given,
// as the app's does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/fakes/fake_phone.h"
#include "tests/fakes/mdns_peer.h"

namespace {

struct Found {
  std::string address;
  std::uint16_t port = 0;
};

constexpr const char* kServiceType = "_zembrolin._tcp.local";

std::optional<Found> discover(const std::string& phone_address) {
  using namespace std::chrono_literals;
  // Already inside the phone's namespace: "entering" our own is a no-op.
  tavro::testing_support::PeerLink self{getpid(), "", "", "", phone_address};
  auto peer = tavro::fakes::MdnsPeer::open(self);
  if (!peer) {
    std::fprintf(stderr, "mdns socket failed: %s\n", peer.error().c_str());
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (std::uint16_t id = 1; std::chrono::steady_clock::now() < deadline; ++id) {
    if (!peer->send_to_group(tavro::fakes::dns_query(id, kServiceType, 12, true))) continue;
    auto answer = peer->receive_message(
        [](const tavro::fakes::DnsMessage& m, const tavro::fakes::Datagram&) {
          for (const auto& r : m.records)
            if (r.type == 33) return true;
          return false;
        },
        1s);
    if (!answer) continue;
    Found found;
    std::string host;
    for (const auto& r : answer->records)
      if (r.type == 33) {
        found.port = r.port;
        host = r.target;
      }
    for (const auto& r : answer->records)
      if (r.type == 1 && r.name == host && r.rdata.size() == 4)
        found.address = std::to_string(r.rdata[0]) + "." + std::to_string(r.rdata[1]) + "." +
                        std::to_string(r.rdata[2]) + "." + std::to_string(r.rdata[3]);
    if (!found.address.empty() && found.port != 0) return found;
  }
  std::fprintf(stderr, "no desktop answered for %s\n", kServiceType);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const bool discovering = (argc == 6 || argc == 7) && std::string(argv[1]) == "--discover";
  if (argc != 5 && !discovering) {
    std::fprintf(stderr,
                 "usage: fake_phone <desktop address> <file name> <transfer id> <content file>\n"
                 "       fake_phone --discover <phone address> <file name> <transfer id> <content file> [<seconds>]\n");
    return 2;
  }
  char** args = discovering ? argv + 1 : argv;
  std::string desktop = args[1];
  std::uint16_t port = 8080;
  std::optional<double> duration;
  if (argc == 7) duration = std::stod(argv[6]);
  if (discovering) {
    auto found = discover(args[1]);
    if (!found) return 1;
    std::fprintf(stderr, "found %s:%u\n", found->address.c_str(), static_cast<unsigned>(found->port));
    desktop = found->address;
    port = found->port;
  }
  std::ifstream in(args[4], std::ios::binary);
  const std::vector<std::uint8_t> body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  tavro::fakes::FakePhone phone(desktop, std::nullopt);
  auto connection = phone.connect(port);
  if (!connection) {
    std::fprintf(stderr, "connect failed: %s\n", connection.error().c_str());
    return 1;
  }
  auto reply = connection->transfer(tavro::fakes::transfer_header_json(args[2], body.size(), args[3], std::nullopt, duration), body);
  if (!reply) {
    std::fprintf(stderr, "no ready reply\n");
    return 1;
  }
  std::printf("%s\n", reply->c_str());
  // The desktop stores the file once the last byte is in; closing at once
  // would only race it, so wait for it to hang up on our close.
  connection->close();
  return 0;
}
