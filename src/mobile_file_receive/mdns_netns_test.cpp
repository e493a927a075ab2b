// The receiver's mDNS responders and publishing on a real veth link, seen
// from the phone's namespace: dig, a phone's own queries, the goodbyes, and
// the system DNS-SD registrations (none without a daemon; a fake one).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>

#include "mobile_file_receive/mdns_publisher.h"
#include "mobile_file_receive/testing/receiver_harness.h"
#include "platform/fake_dns_sd.h"
#include "platform/network_interfaces.h"
#include "tests/fakes/mdns_peer.h"
#include "tests/support/netns.h"

namespace tavro::mobile_file_receive {
namespace {

using namespace std::chrono_literals;
using fakes::DnsMessage;
using fakes::DnsRecord;
using fakes::MdnsPeer;
using testing::ReceiverHarness;

// Every test here runs on this one link, with the receiver on the desktop end and the peer on the
// phone end.
const testing_support::PeerLink& link() { return testing_support::test_links().at(0); }

// if_nametoindex gives 0 for an unknown interface. The index is assigned by the kernel, so
// expected log lines are built from it rather than from a literal.
std::uint32_t desktop_index() { return if_nametoindex(link().desktop_interface.c_str()); }

// The next message from the desktop for which `want` holds.
std::optional<DnsMessage> next_from_desktop(MdnsPeer& peer,
                                            const std::function<bool(const DnsMessage&, const fakes::Datagram&)>& want,
                                            std::chrono::milliseconds limit = 3s) {
  // Only the desktop's IPv4 address counts as the source. Packets from its IPv6 address are passed
  // over, which the goodbye count below depends on.
  return peer.receive_message(
      [&](const DnsMessage& m, const fakes::Datagram& d) { return d.source == link().desktop_address && want(m, d); },
      limit);
}

// The threads of this process whose name is `name`.
int threads_named(const std::string& name) {
  // Each thread has a directory in /proc/self/task whose comm file holds its name, cut by the
  // kernel to 15 bytes, so `name` must be given in its cut form. A thread that ends during the
  // walk leaves `text` empty and is not counted.
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string text;
    std::getline(comm, text);
    n += text == name ? 1 : 0;
  }
  return n;
}

bool all_ttls(const DnsMessage& m, std::uint32_t ttl) {
  // The emptiness check matters: all_of is true for an empty list, so a message without records
  // would otherwise pass for any TTL.
  return !m.records.empty() && std::all_of(m.records.begin(), m.records.end(), [&](const DnsRecord& r) { return r.ttl == ttl; });
}

// The later tests lean on these facts: one IPv4 interface means one system registration, and its
// index is the one that appears in the log lines.
TEST(MdnsNetns, InterfacesLayerSeesTheVethAsAnUpWiredInterface) {
  auto up = platform::system_network_interfaces()->up_interfaces();
  ASSERT_TRUE(up.has_value());
  ASSERT_EQ(up->ipv4.size(), 1u) << "loopback is never listed";
  EXPECT_EQ(up->ipv4[0].interface_name, link().desktop_interface);
  EXPECT_EQ(up->ipv4[0].interface_index, desktop_index());
  EXPECT_FALSE(up->ipv4[0].wifi);
  EXPECT_EQ(platform::dotted(up->ipv4[0].address), link().desktop_address);
  EXPECT_EQ(platform::dotted(up->ipv4[0].netmask), "255.255.255.0");
  ASSERT_FALSE(up->ipv6.empty());
  EXPECT_EQ(up->ipv6[0].prefix_length, 64u);
}

// An ordinary DNS client must be able to read the packet. The SRV data is 29 bytes: 6 for
// priority, weight and port, then 16 + 6 + 1 for the host name.
TEST(MdnsNetns, DigFromThePhoneListsTheTwoAnswersAndFiveAdditionalRecords) {
  ReceiverHarness harness;
  ASSERT_TRUE(harness.start().has_value());
  // dig runs inside the phone's network namespace, so the query really crosses the link. It makes
  // at most two tries of two seconds each.
  const auto dig = testing_support::PeerNamespace(link().phone_pid)
                       .command({"dig", "-p", "5353", "@" + link().desktop_address, "_zembrolin._tcp.local", "PTR",
                                 "+norecurse", "+time=2", "+tries=2"});
  ASSERT_EQ(dig.status, 0) << dig.output;
  EXPECT_NE(dig.output.find("QUERY: 0, ANSWER: 2, AUTHORITY: 0, ADDITIONAL: 5"), std::string::npos) << dig.output;
  // dig shows the records of the cache-flush class (32769) in the generic
  // form: SRV 0 0 8080 and the host name, and the A record 10.77.0.1.
  std::vector<std::string> expected{
      R"(Test-Desk\._device-info\._tcp\.local\.\s+4500\s+IN\s+TXT\s+"model=Windows")",
      R"(_zembrolin\._tcp\.local\.\s+4500\s+IN\s+PTR\s+Test-Desk\._zembrolin\._tcp\.local\.)",
      R"(Test-Desk\._zembrolin\._tcp\.local\.\s+4500\s+CLASS32769\s+SRV\s+\\# 29 000000001F900F746176726F2D746573742D6465736B056C6F63616C 00)",
      R"(Test-Desk\._zembrolin\._tcp\.local\.\s+4500\s+CLASS32769\s+TXT\s+"")",
      R"(tavro-test-desk\.local\.\s+4500\s+CLASS32769\s+A\s+\\# 4 0A4D0001)",
      R"(tavro-test-desk\.local\.\s+4500\s+CLASS32769\s+NSEC\s+tavro-test-desk\.local\. A)",
      R"(Test-Desk\._zembrolin\._tcp\.local\.\s+4500\s+CLASS32769\s+NSEC\s+Test-Desk\._zembrolin\._tcp\.local\. TXT SRV)",
  };
  // Each pattern is searched for on its own, so record order is not checked here; the counts above
  // show that nothing is added.
  for (const auto& line : expected) EXPECT_TRUE(std::regex_search(dig.output, std::regex(line))) << line << "\n" << dig.output;
}

TEST(MdnsNetns, StartAnnouncesTwiceThenAQueryGetsAUnicastThenAMulticastReply) {
  // Opened before the receiver starts, so that the first announcement cannot be missed.
  auto peer = MdnsPeer::open(link());
  ASSERT_TRUE(peer.has_value()) << peer.error();
  ReceiverHarness harness;
  ASSERT_TRUE(harness.start().has_value());
  auto announcement = [](const DnsMessage& m, const fakes::Datagram&) { return m.id == 0 && all_ttls(m, 4500); };
  ASSERT_TRUE(next_from_desktop(*peer, announcement));
  // Taking both announcements off the socket also matters below, where the multicast reply is
  // recognized by the same ID 0.
  ASSERT_TRUE(next_from_desktop(*peer, announcement)) << "the first cycle announces a second time";

  // The upper-case name without a trailing dot must still match the published lower-case one.
  ASSERT_TRUE(peer->send_to_group(fakes::dns_query(0x1234, "TAVRO-TEST-DESK.local", 1)));
  // The unicast reply repeats the query's ID, while the multicast one carries 0; this tells the
  // two apart.
  auto unicast = next_from_desktop(*peer, [](const DnsMessage& m, const fakes::Datagram&) { return m.id == 0x1234; });
  ASSERT_TRUE(unicast.has_value());
  EXPECT_EQ(unicast->flags, 0x8400);
  EXPECT_EQ(unicast->questions, 0);
  EXPECT_EQ(unicast->answers, 2);
  EXPECT_EQ(unicast->additionals, 5);
  auto multicast = next_from_desktop(*peer, [](const DnsMessage& m, const fakes::Datagram&) { return m.id == 0; });
  ASSERT_TRUE(multicast.has_value());
  const auto a = std::find_if(multicast->records.begin(), multicast->records.end(), [](const DnsRecord& r) { return r.type == 1; });
  ASSERT_NE(a, multicast->records.end());
  EXPECT_EQ(a->name, "tavro-test-desk.local.");
  EXPECT_EQ(a->rdata, (std::vector<std::uint8_t>{10, 77, 0, 1}));
  EXPECT_EQ(a->klass, 0x8001);
  // The log gives the ID in decimal, 0x1234 = 4660. The 39 bytes are the 12-byte header, 16 + 6 +
  // 1 for the name and 4 for type and class.
  EXPECT_TRUE(harness.wait_for_log("[desktop-receive-mobile-file] Windows mDNS query matched ip=10.77.0.1 from=10.77.0.2:5353 "
                                   "bytes=39 transactionId=4660 unicastResponse=false"));

  // Type 12 is PTR. The enumeration record comes on top of the usual two answers and stands first,
  // so records[0] is the one to look at.
  ASSERT_TRUE(peer->send_to_group(fakes::dns_query(0x0777, "_services._dns-sd._udp.local", 12, true)));
  auto enumeration = next_from_desktop(*peer, [](const DnsMessage& m, const fakes::Datagram&) { return m.id == 0x0777; });
  ASSERT_TRUE(enumeration.has_value());
  EXPECT_EQ(enumeration->answers, 3);
  EXPECT_EQ(enumeration->records[0].name, "_services._dns-sd._udp.local.");
  EXPECT_EQ(enumeration->records[0].target, "_zembrolin._tcp.local.");
}

TEST(MdnsNetns, AStopSaysGoodbyeExactlyThreeTimes) {
  auto peer = MdnsPeer::open(link());
  ASSERT_TRUE(peer.has_value()) << peer.error();
  ReceiverHarness harness;
  ASSERT_TRUE(harness.start().has_value());
  // Waiting for an announcement makes sure the responder is at work before it is stopped.
  ASSERT_TRUE(next_from_desktop(*peer, [](const DnsMessage& m, const fakes::Datagram&) { return all_ttls(m, 4500); }));
  ASSERT_TRUE(harness.stop().has_value());
  // The stop has joined the responders, so every goodbye is on the link;
  // collect until the link stays quiet.
  int goodbyes = 0;
  // Takes any message from the desktop, so announcements still queued are drained here without
  // being counted. The loop ends after 300 ms of silence.
  while (auto message = next_from_desktop(*peer, [](const DnsMessage&, const fakes::Datagram&) { return true; }, 300ms)) {
    if (all_ttls(*message, 0)) {
      ++goodbyes;
      // A goodbye is the full packet with TTL 0, so its counts equal those of an announcement.
      EXPECT_EQ(message->answers, 2);
      EXPECT_EQ(message->additionals, 5);
    }
  }
  EXPECT_EQ(goodbyes, 3);
  EXPECT_TRUE(harness.logged("[desktop-receive-mobile-file] Windows mDNS publisher stopped"));
  EXPECT_TRUE(harness.logged("[desktop-receive-mobile-file] Windows IPv6 mDNS publisher stopped"));
}

// A missing daemon and a failed firewall setup are both logged, and the start succeeds all the
// same.
TEST(MdnsNetns, WithoutADnsSdDaemonTheRespondersPublishAlone) {
  ReceiverHarness harness;
  ASSERT_TRUE(harness.start().has_value());
  const std::string where = link().desktop_address + "#" + std::to_string(desktop_index());
  // A copy of the log, so the iterator found below stays valid while the receiver keeps logging.
  const auto log = harness.log();
  const auto fallback = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.starts_with("[desktop-receive-mobile-file] Windows DNS-SD publisher failed, fallback to UDP mDNS responder: ");
  });
  ASSERT_NE(fallback, log.end());
  // The dots of the address are escaped, as the text becomes part of a pattern. Only the sign of
  // the status is fixed, not its number.
  EXPECT_TRUE(std::regex_match(*fallback, std::regex(".*: " + std::regex_replace(where, std::regex(R"(\.)"), R"(\.)") +
                                                     ": DnsServiceRegister failed status=-[0-9]+")))
      << *fallback;
  EXPECT_TRUE(harness.logged("[desktop-receive-mobile-file] Windows Bonjour publisher ready nativeCount=0 udpResponderCount=2"));
  EXPECT_EQ(threads_named("desktop-receive"), 2) << "the responders' names, cut to 15 bytes";
  EXPECT_TRUE(harness.logged("[desktop-receive-mobile-file] Windows firewall rule setup failed name=TavroDesktop Receive "
                             "Mobile File TCP 8080 protocol=TCP port=8080 error=firewall rules are not managed on Linux"));
  EXPECT_TRUE(harness.logged("[desktop-receive-mobile-file] Windows firewall rule setup failed name=TavroDesktop Receive "
                             "Mobile File mDNS UDP 5353 protocol=UDP port=5353 error=firewall rules are not managed on Linux"));
  ASSERT_TRUE(harness.stop().has_value());
  EXPECT_EQ(threads_named("desktop-receive"), 0) << "the stop joined them";
}

// The system registration comes on top of the UDP responders and does not replace them:
// udpResponderCount is 2 whether it is accepted (status 0) or refused (-8).
TEST(MdnsNetns, EachInterfaceIsRegisteredWithTheSystemWithTheResponders) {
  struct Case {
    const char* name;
    std::deque<int> statuses;
    std::vector<std::string> lines;
  } cases[] = {
      {"accepted", {0},
       {"[desktop-receive-mobile-file] Windows DNS-SD register requested status=0 ip=10.77.0.1 interfaceIndex=" +
            std::to_string(desktop_index()),
        "[desktop-receive-mobile-file] Windows DNS-SD register complete status=0",
        "[desktop-receive-mobile-file] Windows DNS-SD publisher started instance=Test-Desk._zembrolin._tcp.local. "
        "host=tavro-test-desk.local. interfaceCount=1",
        "[desktop-receive-mobile-file] Windows Bonjour publisher ready nativeCount=1 udpResponderCount=2"}},
      {"refused", {-8},
       {"[desktop-receive-mobile-file] Windows DNS-SD publisher failed, fallback to UDP mDNS responder: 10.77.0.1#" +
            std::to_string(desktop_index()) + ": DnsServiceRegister failed status=-8",
        "[desktop-receive-mobile-file] Windows Bonjour publisher ready nativeCount=0 udpResponderCount=2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The test keeps its own pointer to the fake, so the journal can be read while the receiver
    // uses the same object.
    auto dns_sd = std::make_shared<platform::FakeDnsSd>();
    dns_sd->statuses = c.statuses;
    auto layers = system_mobile_receive_platform();
    // Only the DNS-SD layer is replaced; the others stay those of the system.
    layers.dns_sd = dns_sd;
    {
      // The inner scope ends this receiver before the next case starts its own.
      ReceiverHarness harness(layers);
      ASSERT_TRUE(harness.start().has_value());
      for (const auto& line : c.lines) EXPECT_TRUE(harness.logged(line)) << line;
      // A refused registration is journaled too, so both cases expect one entry. The fatal
      // assertion guards the index below.
      ASSERT_EQ(dns_sd->journal->registered.size(), 1u);
      const auto& asked = dns_sd->journal->registered[0];
      EXPECT_EQ(asked.instance_label, "Test-Desk");
      EXPECT_EQ(asked.service_type, "_zembrolin._tcp");
      EXPECT_EQ(asked.host_name, "tavro-test-desk.local.");
      EXPECT_EQ(asked.port, 8080);
      EXPECT_EQ(platform::dotted(asked.ipv4), "10.77.0.1");
      EXPECT_EQ(asked.interface_index, desktop_index());
      ASSERT_TRUE(harness.stop().has_value());
      // Only an accepted registration is withdrawn at the stop. The status is read from the case,
      // not from the fake's own copy.
      EXPECT_EQ(dns_sd->journal->withdrawn, c.statuses.front() == 0 ? 1 : 0);
      EXPECT_EQ(harness.logged("[desktop-receive-mobile-file] Windows DNS-SD deregister requested status=0 ip=10.77.0.1 "
                               "interfaceIndex=" + std::to_string(desktop_index())),
                c.statuses.front() == 0);
    }
  }
}

// On Linux, error 90 is EMSGSIZE. The receiver must report the oversized datagram instead of
// reading the part that fits.
TEST(MdnsNetns, ADatagramLongerThanTheBufferIsAReceiveErrorNotAQuery) {
  auto peer = MdnsPeer::open(link(), false, 40000);
  ASSERT_TRUE(peer.has_value()) << peer.error();
  ReceiverHarness harness;
  ASSERT_TRUE(harness.start().has_value());
  // A query for the host name, padded past 2048 bytes after its question.
  auto oversized = fakes::dns_query(0x4242, "tavro-test-desk.local", 1);
  // The question stays intact in the first 39 bytes and only zeros follow, so a reader given the
  // truncated datagram would find a match.
  oversized.resize(3000, 0);
  ASSERT_TRUE(peer->send_to(link().desktop_address, 5353, oversized));
  // Waiting for the log line first shows that the datagram has been handled, so the silence
  // checked next means a refusal and not a delay.
  EXPECT_TRUE(harness.wait_for_log("[desktop-receive-mobile-file] Windows mDNS recv failed: Message too long (os error 90)"));
  EXPECT_FALSE(next_from_desktop(*peer, [](const DnsMessage& m, const fakes::Datagram&) { return m.id == 0x4242; }, 300ms));
  // The same query at its own size is answered.
  ASSERT_TRUE(peer->send_to(link().desktop_address, 5353, fakes::dns_query(0x4343, "tavro-test-desk.local", 1)));
  // An answer here also proves that the receive error did not end the responder.
  EXPECT_TRUE(next_from_desktop(*peer, [](const DnsMessage& m, const fakes::Datagram&) { return m.id == 0x4343; }));
}

}  // namespace
}  // namespace tavro::mobile_file_receive
