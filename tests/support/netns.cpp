/*
 * Checks that the tests run in a network set up for them, and runs code in a peer's namespace. The
 * links come from TAVRO_TEST_LINKS; the check compares namespace identities and interface names
 * with them and ends the process through refuse() on a mismatch. PeerNamespace reaches a peer by
 * the holder's pid, on a fresh thread for a function or through nsenter for a tool.
 */
#include "tests/support/netns.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tavro::testing_support {
namespace {

// The link's text identifies the namespace, so equal strings mean a shared one. An empty string
// means that it could not be read.
std::string namespace_of(const std::string& pid) {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/" + pid + "/ns/net", ignored).string();
}

std::vector<PeerLink> parse_links(const char* text) {
  std::vector<PeerLink> links;
  std::istringstream entries(text ? text : "");
  std::string entry;
  while (entries >> entry) {
    std::vector<std::string> parts;
    std::istringstream fields(entry);
    std::string field;
    while (std::getline(fields, field, ',')) parts.push_back(field);
    if (parts.size() != 5) continue;
    links.push_back(PeerLink{static_cast<pid_t>(std::stol(parts[0])), parts[1], parts[2], parts[3], parts[4]});
  }
  return links;
}

[[noreturn]] void refuse(const std::string& why) {
  std::fprintf(stderr,
               "refusing to run: %s. These tests bind ports 8080 and 5353 and must run inside the network namespace "
               "that scripts/netns-run.sh creates.\n",
               why.c_str());
  std::exit(1);
}

}  // namespace

const std::vector<PeerLink>& test_links() {
  static const std::vector<PeerLink> links = parse_links(std::getenv("TAVRO_TEST_LINKS"));
  return links;
}

void require_test_network_namespace() {
  const char* marker = std::getenv("TAVRO_TEST_NETNS");
  if (!marker || std::string(marker) != "1") refuse("TAVRO_TEST_NETNS is not set");
  const std::string own = namespace_of("self");
  if (own.empty() || own == namespace_of("1")) refuse("this process shares the network namespace of process 1");
  std::set<std::string> allowed{"lo"};
  for (const auto& link : test_links()) {
    allowed.insert(link.desktop_interface);
    const std::string phone = namespace_of(std::to_string(link.phone_pid));
    if (phone.empty() || phone == own) refuse("the phone's namespace of link " + link.desktop_interface + " is missing");
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) refuse("the interfaces cannot be listed");
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!allowed.contains(entry->ifa_name)) {
      // Copied because freeifaddrs releases the memory that ifa_name points into.
      const std::string name = entry->ifa_name;
      freeifaddrs(list);
      refuse("interface " + name + " does not belong to the test namespace");
    }
  }
  freeifaddrs(list);
}

// setns with a network namespace moves the calling thread alone, so the caller stays in its own.
// The exception is carried over by hand, as one that escaped the thread would end the program.
void PeerNamespace::run(const std::function<void()>& f) const {
  std::exception_ptr failure;
  std::thread([&] {
    try {
      const int fd = ::open(("/proc/" + std::to_string(holder_) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) throw std::runtime_error("cannot enter the phone's namespace");
      ::close(fd);
      f();
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  if (failure) std::rethrow_exception(failure);
}

CommandOutput PeerNamespace::command(const std::vector<std::string>& argv) const {
  std::vector<std::string> full{"nsenter", "-t", std::to_string(holder_), "-n", "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  return run_command_output(full);
}

}  // namespace tavro::testing_support
