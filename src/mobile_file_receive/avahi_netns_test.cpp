// The receiver registered with a private avahi-daemon (scripts/netns-run.sh
// --avahi), beside its own responders: Avahi resolves the service to the
// receiver's host name, address and port without renaming it, and forgets it
// once the receiver stops.
#include <gtest/gtest.h>

#include <regex>

#include "mobile_file_receive/testing/receiver_harness.h"
#include "tests/support/netns.h"
#include "tests/support/run_command.h"

namespace tavro::mobile_file_receive {
namespace {

using namespace std::chrono_literals;

std::string browse() { return testing_support::run_command_output({"avahi-browse", "-rpt", "_zembrolin._tcp"}).output; }

TEST(AvahiNetns, AvahiResolvesTheReceiverWithoutRenamingItAndForgetsItOnStop) {
  const auto& link = testing_support::test_links().at(0);
  testing::ReceiverHarness harness;
  ASSERT_TRUE(harness.start().has_value());
  EXPECT_TRUE(harness.logged("[desktop-receive-mobile-file] Windows Bonjour publisher ready nativeCount=1 udpResponderCount=2"));
  EXPECT_TRUE(harness.wait_for_log("[desktop-receive-mobile-file] Windows DNS-SD register complete status=0", 10s));

  const std::regex resolved("=;" + link.desktop_interface + ";IPv4;Test-Desk;_zembrolin\\._tcp;local;tavro-test-desk\\.local;" +
                            std::regex_replace(link.desktop_address, std::regex(R"(\.)"), R"(\.)") + ";8080;");
  std::string listing;
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return std::regex_search(listing = browse(), resolved); }, 20s))
      << listing;
  EXPECT_EQ(listing.find("#2"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Test-Desk\\032#"), std::string::npos) << listing;

  ASSERT_TRUE(harness.stop().has_value());
  EXPECT_TRUE(harness.logged("[desktop-receive-mobile-file] Windows DNS-SD deregister requested status=0 ip=" +
                             link.desktop_address + " interfaceIndex=2"));
  ASSERT_TRUE(testing::ReceiverHarness::wait_until([&] { return (listing = browse()).find("Test-Desk") == std::string::npos; }, 20s))
      << listing;
}

}  // namespace
}  // namespace tavro::mobile_file_receive
