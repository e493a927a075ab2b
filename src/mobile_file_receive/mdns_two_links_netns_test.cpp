// A receiver published on two links: each responder answers only what
// arrives on its own link, so a phone never learns the address of a link
// it cannot reach.
#include <gtest/gtest.h>

#include "mobile_file_receive/testing/receiver_harness.h"
#include "tests/fakes/mdns_peer.h"
#include "tests/support/netns.h"

namespace tavro::mobile_file_receive {
namespace {

using namespace std::chrono_literals;
using fakes::DnsMessage;
using fakes::MdnsPeer;

// The A record's address of a reply, or "" when it has none.
std::string a_record_address(const DnsMessage& m) {
  for (const auto& r : m.records)
    if (r.type == 1 && r.rdata.size() == 4)
      return std::to_string(r.rdata[0]) + "." + std::to_string(r.rdata[1]) + "." + std::to_string(r.rdata[2]) + "." +
             std::to_string(r.rdata[3]);
  return "";
}

// The reply with transaction `id` that reaches `peer` within `limit`; the
// A record address of every reply seen on the way is added to `seen`.
std::optional<DnsMessage> reply_with_id(MdnsPeer& peer, std::uint16_t id, std::vector<std::string>& seen,
                                        std::chrono::milliseconds limit = 3s) {
  return peer.receive_message(
      [&](const DnsMessage& m, const fakes::Datagram&) {
        if (!(m.flags & 0x8000)) return false;
        seen.push_back(a_record_address(m));
        return m.id == id;
      },
      limit);
}

TEST(MdnsTwoLinks, AQueryOnTheSecondLinkIsAnsweredOnlyWithTheSecondLinksAddress) {
  const auto& links = testing_support::test_links();
  ASSERT_EQ(links.size(), 2u);
  auto first_phone = MdnsPeer::open(links[0]);
  auto second_phone = MdnsPeer::open(links[1]);
  ASSERT_TRUE(first_phone && second_phone);
  testing::ReceiverHarness harness;
  ASSERT_TRUE(harness.start().has_value());
  ASSERT_TRUE(harness.logged("[desktop-receive-mobile-file] Windows Bonjour publisher ready nativeCount=0 udpResponderCount=4"));

  std::vector<std::string> seen_by_second, seen_by_first;
  ASSERT_TRUE(second_phone->send_to_group(fakes::dns_query(0x2222, "tavro-test-desk.local", 1)));
  auto answer = reply_with_id(*second_phone, 0x2222, seen_by_second);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(a_record_address(*answer), links[1].desktop_address);

  // The first link's responder takes one datagram per cycle in arrival
  // order; once it has answered a query of its own phone, it has read
  // anything the second phone's query could have brought it.
  ASSERT_TRUE(first_phone->send_to_group(fakes::dns_query(0x1111, "tavro-test-desk.local", 1)));
  auto own = reply_with_id(*first_phone, 0x1111, seen_by_first);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(a_record_address(*own), links[0].desktop_address);

  while (second_phone->receive(200ms)) {
  }
  for (const auto& address : seen_by_second) EXPECT_NE(address, links[0].desktop_address);
  for (const auto& line : harness.log()) {
    EXPECT_FALSE(line.starts_with("[desktop-receive-mobile-file] Windows mDNS query matched ip=" + links[0].desktop_address +
                                  " from=" + links[1].phone_address))
        << line;
  }
  EXPECT_TRUE(harness.logged("[desktop-receive-mobile-file] Windows mDNS query matched ip=" + links[1].desktop_address +
                             " from=" + links[1].phone_address + ":5353 bytes=39 transactionId=8738 unicastResponse=false"));
}

}  // namespace
}  // namespace tavro::mobile_file_receive
