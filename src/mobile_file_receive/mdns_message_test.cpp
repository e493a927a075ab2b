/*
 * Checks the packet builder and the query reader byte for byte, with no sockets involved. The
 * first helpers compose bytes: encoded() makes labels, record() and concat() assemble records, and
 * expected_packet() lays out the whole packet the builder must equal. query() and
 * host_query_through_pointers() make datagrams for the reader, which the tests pass on intact or
 * damaged. The shared names constant feeds both sides, so the names in the expected bytes and
 * those given to the code under test agree.
 */
#include "mobile_file_receive/mdns_message.h"

#include "platform/network_interfaces.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace tavro::mobile_file_receive {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Uses EXPECT because gtest's fatal assertions need a function that returns void. A bad name marks
// the test as failed, and whatever bytes were appended are still returned.
Bytes encoded(std::string_view name) {
  Bytes out;
  EXPECT_TRUE(mdns_encode_name(out, name).has_value()) << name;
  return out;
}

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The parse result is dereferenced unchecked, so the text must be a valid IPv4 address.
in_addr_t ip(const char* text) { return *platform::ipv4_address(text); }

// A record as the packet must hold it, spelled out byte by byte.
Bytes record(std::string_view owner, std::uint16_t type, std::uint16_t klass, std::uint32_t ttl, const Bytes& rdata) {
  Bytes out = encoded(owner);
  // DNS integers go out high byte first: class 0x8001 becomes 80 01.
  for (std::uint16_t v : {type, klass}) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(ttl >> shift));
  // The length is taken from the data itself: "model=Windows" with its length byte is 14 bytes, so
  // 00 0E.
  out.push_back(static_cast<std::uint8_t>(rdata.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(rdata.size()));
  out.insert(out.end(), rdata.begin(), rdata.end());
  return out;
}

// A braced part such as {13} is a Bytes holding the single byte 13, not thirteen zeros, because
// list initialization prefers the initializer_list constructor. Bytes(64, 'x') in parentheses is
// the repeating form.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const MdnsNames names = mdns_names_for("DESKTOP-AB12CD");

// The packet written out independently of the builder.
Bytes expected_packet(std::uint16_t id, std::uint32_t ttl, bool enumeration) {
  // Flags 84 00 mark an authoritative response. The counts say no questions, 2 answers (3 with the
  // enumeration PTR), no authority records and 5 additional ones; they must change together with
  // the record list below.
  Bytes header{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x84, 0x00, 0x00, 0x00, 0x00,
               static_cast<std::uint8_t>(enumeration ? 3 : 2), 0x00, 0x00, 0x00, 0x05};
  Bytes model = concat({{13}, text_bytes("model=Windows")});
  // Priority 0, weight 0 and port 0x1F90 = 8080 come before the target host name.
  Bytes srv = concat({{0, 0, 0, 0, 0x1F, 0x90}, encoded(names.host_name)});
  // Bitmap window 0, one byte long. Type A is 1, so its bit is 0x80 >> 1 = 0x40.
  Bytes host_nsec = concat({encoded(names.host_name), {0x00, 0x01, 0x40}});
  // TXT is 16 = 2 * 8 + 0, bit 0x80 of byte 2; SRV is 33 = 4 * 8 + 1, bit 0x40 of byte 4. The
  // bitmap ends at its last used byte, hence length 5.
  Bytes instance_nsec = concat({encoded(names.instance_name), {0x00, 0x05, 0x00, 0x00, 0x80, 0x00, 0x40}});
  // Record order is part of the expectation, since the packets are compared whole. The answers
  // have plain class IN (0x0001) and the five additional records add the cache-flush bit (0x8001).
  // Without enumeration the empty Bytes contributes nothing.
  return concat({
      header,
      enumeration ? record("_services._dns-sd._udp.local.", 12, 0x0001, ttl, encoded(names.service_type_name)) : Bytes{},
      record(names.device_info_name, 16, 0x0001, ttl, model),
      record(names.service_type_name, 12, 0x0001, ttl, encoded(names.instance_name)),
      record(names.instance_name, 33, 0x8001, ttl, srv),
      record(names.instance_name, 16, 0x8001, ttl, {0}),
      record(names.host_name, 1, 0x8001, ttl, {10, 77, 0, 1}),
      record(names.host_name, 47, 0x8001, ttl, host_nsec),
      record(names.instance_name, 47, 0x8001, ttl, instance_nsec),
  });
}

// Besides the whole-packet comparison, the first bytes are held against literals, so a slip in the
// header that expected_packet() writes is caught as well.
TEST(MdnsMessage, PacketsMatchTheirGoldenBytes) {
  struct Case {
    const char* name;
    std::uint16_t id;
    std::uint32_t ttl;
    bool enumeration;
    Bytes starts_with;
  } cases[] = {
      {"announcement", 0, 4500, false, {0x00, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05}},
      {"enumeration_answer", 0, 4500, true, {0x00, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x05}},
      {"unicast_reply", 0x1234, 4500, false, {0x12, 0x34, 0x84, 0x00, 0x00, 0x00}},
      {"goodbye", 0, 0, false, {0x00, 0x00, 0x84, 0x00}},
  };
  for (const auto& c : cases) {
    auto packet = mdns_response_packet(names, ip("10.77.0.1"), c.ttl, c.enumeration, c.id);
    ASSERT_TRUE(packet.has_value()) << c.name;
    EXPECT_EQ(*packet, expected_packet(c.id, c.ttl, c.enumeration)) << c.name;
    EXPECT_TRUE(std::equal(c.starts_with.begin(), c.starts_with.end(), packet->begin())) << c.name;
  }
}

// expected_packet() gets its names from mdns_encode_name itself, so a wrong encoding would appear
// on both sides there. The literal labels here pin that encoding down.
TEST(MdnsMessage, TheUsualTtlAndTheEncodedNames) {
  auto packet = *mdns_response_packet(names, ip("10.77.0.1"), 4500, true, 0);
  // The first record's owner, then PTR, IN and the TTL 4500 = 00 00 11 94.
  const Bytes enumeration_owner = concat({{9}, text_bytes("_services"), {7}, text_bytes("_dns-sd"), {4},
                                          text_bytes("_udp"), {5}, text_bytes("local"), {0}});
  ASSERT_EQ(enumeration_owner.size(), 30u);
  // The owner follows the 12-byte header and takes 30 bytes, so the fixed fields start at 12 + 30
  // = 42.
  EXPECT_TRUE(std::equal(enumeration_owner.begin(), enumeration_owner.end(), packet.begin() + 12));
  const Bytes after_owner{0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x11, 0x94};
  EXPECT_TRUE(std::equal(after_owner.begin(), after_owner.end(), packet.begin() + 42));
  EXPECT_EQ(encoded("_zembrolin._tcp.local."),
            concat({{10}, text_bytes("_zembrolin"), {4}, text_bytes("_tcp"), {5}, text_bytes("local"), {0}}));
  // Length bytes and labels, then the zero: 11 + 5 + 6 + 1 = 23.
  EXPECT_EQ(encoded("_zembrolin._tcp.local.").size(), 23u);
}

// Any number of trailing dots is dropped, but an empty label elsewhere, or an empty name, is an
// error. 64 bytes is one past the longest label.
TEST(MdnsMessage, NameEncodingRules) {
  struct Case {
    std::string name;
    std::string error;  // empty: encodes as "a.local"
  } cases[] = {
      {"a.local", ""},
      {"a.local.", ""},
      {"a.local...", ""},
      {"a..local", "Invalid mDNS label: "},
      {"", "Invalid mDNS label: "},
      {std::string(64, 'x') + ".local", "Invalid mDNS label: " + std::string(64, 'x')},
  };
  for (const auto& c : cases) {
    Bytes out;
    auto result = mdns_encode_name(out, c.name);
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << c.name;
      EXPECT_EQ(out, concat({{1, 'a', 5}, text_bytes("local"), {0}})) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
  // The longest label passes: one length byte, 63 bytes and the closing zero make 65.
  EXPECT_EQ(encoded(std::string(63, 'x')).size(), 65u);
  // Encoding keeps letter case; lowering it belongs to mdns_normalize_name.
  EXPECT_EQ(encoded("Tavro.Local"), concat({{5}, text_bytes("Tavro"), {5}, text_bytes("Local"), {0}}));
}

// The bitmap does not depend on the order of the type list, as the two TXT and SRV cases show.
// Types 0 and 7 are the first and last bit of one byte: 0x80 | 0x01 = 0x81. Type 255 is the last
// bit of the 32-byte window 0, while 256 opens window 1, so that list yields two blocks.
TEST(MdnsMessage, NsecBitmapsOfTheTypeLists) {
  struct Case {
    std::vector<std::uint16_t> types;
    Bytes bitmap;
  } cases[] = {
      {{1}, {0x00, 0x01, 0x40}},
      {{16, 33}, {0x00, 0x05, 0x00, 0x00, 0x80, 0x00, 0x40}},
      {{33, 16}, {0x00, 0x05, 0x00, 0x00, 0x80, 0x00, 0x40}},
      {{0, 7}, {0x00, 0x01, 0x81}},
      {{255, 256}, {0x00, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    0x01, 0x01, 0x01, 0x80}},
  };
  for (const auto& c : cases) {
    Bytes out;
    ASSERT_TRUE(mdns_write_nsec_rdata(out, "h.local", c.types).has_value());
    EXPECT_EQ(out, concat({encoded("h.local"), c.bitmap}));
  }
}

// The build passes the encoder's error on unchanged, naming only the offending label and not the
// whole name.
TEST(MdnsMessage, ABadNameFailsTheBuildWithTheLabelError) {
  MdnsNames bad = names;
  bad.instance_name = std::string(70, 'i') + "._zembrolin._tcp.local.";
  auto packet = mdns_response_packet(bad, ip("10.77.0.1"), 4500, false, 0);
  ASSERT_FALSE(packet.has_value());
  EXPECT_EQ(packet.error(), "Invalid mDNS label: " + std::string(70, 'i'));
}

// A query with the given questions; each question is (name bytes, type, class).
Bytes query(std::uint16_t id, std::uint16_t flags, std::initializer_list<std::tuple<Bytes, std::uint16_t, std::uint16_t>> questions) {
  // Only the question count is set among the four counts, and only its low byte, so a list may
  // hold at most 255 questions.
  Bytes out{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(flags >> 8),
            static_cast<std::uint8_t>(flags), 0, static_cast<std::uint8_t>(questions.size()), 0, 0, 0, 0, 0, 0};
  for (const auto& [name, type, klass] : questions) {
    out.insert(out.end(), name.begin(), name.end());
    for (std::uint16_t v : {type, klass}) {
      out.push_back(static_cast<std::uint8_t>(v >> 8));
      out.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return out;
}

// A name matches only with the types it answers: A, AAAA or ANY for the host, PTR for the service
// type, SRV or TXT for the instance. The device-info name never matches, as mdns_query_answer is
// not even given it. The top class bit asks for a unicast reply and counts on any question of
// class IN (0x8001), even one for another name, but not on a question whose class is skipped
// (0x8003).
TEST(MdnsMessage, QueriesThatAskForTheReceiversNames) {
  const Bytes host = encoded(names.host_name);
  const Bytes upper_host_no_dot = encoded("TAVRO-DESKTOP-AB12CD.LOCAL");
  const Bytes instance = encoded(names.instance_name);
  const Bytes service = encoded(names.service_type_name);
  const Bytes enumeration = encoded("_services._dns-sd._udp.local.");
  const Bytes device_info = encoded(names.device_info_name);
  const Bytes other = encoded("printer.local.");
  using Match = std::optional<MdnsQueryMatch>;
  const Match none = std::nullopt;
  struct Case {
    const char* name;
    Bytes datagram;
    Match match;
  } cases[] = {
      {"eleven_bytes", Bytes(11, 0), none},
      {"a_response", query(0, 0x8400, {{host, 1, 1}}), none},
      {"host_a_in_upper_case", query(7, 0, {{upper_host_no_dot, 1, 1}}), MdnsQueryMatch{7, false, false}},
      {"host_in_chaos_class", query(7, 0, {{host, 1, 3}}), none},
      {"host_aaaa", query(7, 0, {{host, 28, 1}}), MdnsQueryMatch{7, false, false}},
      {"host_any_class_any", query(7, 0, {{host, 255, 255}}), MdnsQueryMatch{7, false, false}},
      {"host_ptr", query(7, 0, {{host, 12, 1}}), none},
      {"service_ptr", query(0x1234, 0, {{service, 12, 1}}), MdnsQueryMatch{0x1234, false, false}},
      {"service_srv", query(1, 0, {{service, 33, 1}}), none},
      {"service_txt", query(1, 0, {{service, 16, 1}}), none},
      {"instance_srv", query(1, 0, {{instance, 33, 1}}), MdnsQueryMatch{1, false, false}},
      {"instance_txt", query(1, 0, {{instance, 16, 1}}), MdnsQueryMatch{1, false, false}},
      {"instance_a", query(1, 0, {{instance, 1, 1}}), none},
      {"device_info", query(1, 0, {{device_info, 16, 1}}), none},
      {"enumeration", query(2, 0, {{enumeration, 12, 1}}), MdnsQueryMatch{2, false, true}},
      {"unicast_bit_on_an_other_question", query(3, 0, {{host, 1, 1}, {other, 1, 0x8001}}), MdnsQueryMatch{3, true, false}},
      {"unicast_bit_on_a_skipped_class", query(3, 0, {{host, 1, 1}, {other, 1, 0x8003}}), MdnsQueryMatch{3, false, false}},
      {"other_name_only", query(3, 0, {{other, 255, 1}}), none},
      {"second_question_cut_off", [&] {
         Bytes d = query(4, 0, {{host, 1, 1}, {other, 1, 1}});
         // The last question loses three of its four type and class bytes. The intact first
         // question would match alone, yet the unreadable rest voids the datagram.
         d.resize(d.size() - 3);
         return d;
       }(), none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mdns_query_answer(c.datagram, names.service_type_name, names.instance_name, names.host_name), c.match)
        << c.name;
}

// One question for the host name whose "local" part is reached through
// `pointers` compression pointers: the question's own, then a chain of
// pointers placed after the question, each pointing at the one before, the
// first at the label "local".
Bytes host_query_through_pointers(int pointers) {
  // A header with ID 9 and one question. The question name starts at offset 12, its pointer lands
  // at 33 and the "local" label at 39.
  Bytes d{0, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  d.push_back(20);
  for (char c : std::string_view("tavro-desktop-ab12cd")) d.push_back(static_cast<std::uint8_t>(c));
  const std::size_t question_pointer = d.size();
  d.insert(d.end(), {0, 0, 0, 1, 0, 1});  // pointer filled in below, type A, class IN
  std::size_t target = d.size();
  for (auto b : concat({{5}, text_bytes("local"), {0}})) d.push_back(b);
  // Seven label bytes put the first chained pointer at 46, and each takes two bytes. With 8
  // pointers the question points to 58, then 56 and so on down to 46, and from there to 39.
  for (int i = 1; i < pointers; ++i) {
    const std::size_t here = d.size();
    d.push_back(static_cast<std::uint8_t>(0xC0 | (target >> 8)));
    d.push_back(static_cast<std::uint8_t>(target));
    target = here;
  }
  // Filled in last, because the question must point at the end of the chain, known only now. For
  // one pointer that is the label itself: C0 27.
  d[question_pointer] = static_cast<std::uint8_t>(0xC0 | (target >> 8));
  d[question_pointer + 1] = static_cast<std::uint8_t>(target);
  return d;
}

// Eight pointers are the last count accepted and nine the first refused, so the limit is tested on
// both sides.
TEST(MdnsMessage, CompressionPointersUpToEightAreFollowed) {
  auto answer = [](const Bytes& d) {
    return mdns_query_answer(d, names.service_type_name, names.instance_name, names.host_name);
  };
  EXPECT_EQ(answer(host_query_through_pointers(1)), (MdnsQueryMatch{9, false, false}));
  EXPECT_EQ(answer(host_query_through_pointers(8)), (MdnsQueryMatch{9, false, false}));
  EXPECT_EQ(answer(host_query_through_pointers(9)), std::nullopt);
  // The name at offset 12 is a pointer to offset 12. Only the pointer limit ends such a loop.
  const Bytes self{0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xC0, 12, 0, 1, 0, 1};
  EXPECT_EQ(answer(self), std::nullopt);
  Bytes outside = host_query_through_pointers(1);
  // Bytes 33 and 34 are the question's pointer; C0 FF sends it to offset 255, far past the end of
  // this 46-byte datagram.
  outside[33] = 0xC0;
  outside[34] = 0xFF;
  EXPECT_EQ(answer(outside), std::nullopt);
}

TEST(MdnsMessage, ALengthByteFrom0x40To0xBFIsAPlainLength) {
  // 0x40 = 64 bytes of label: inside the datagram it is read (and matches
  // nothing); cut short it makes the datagram unreadable.
  Bytes d = query(5, 0, {{concat({{0x40}, Bytes(64, 'x'), {0}}), 1, 1}, {encoded(names.host_name), 1, 1}});
  EXPECT_TRUE(mdns_query_answer(d, names.service_type_name, names.instance_name, names.host_name).has_value());
  // 0x80 announces 128 bytes of label where only a few remain.
  Bytes cut = query(5, 0, {{{0x80, 'x'}, 1, 1}});
  EXPECT_FALSE(mdns_query_answer(cut, names.service_type_name, names.instance_name, names.host_name).has_value());
}

TEST(MdnsMessage, NormalizedNamesLoseTrailingDotsAndAsciiCase) {
  EXPECT_EQ(mdns_normalize_name("Tavro-PC.Local.."), "tavro-pc.local");
  // The two bytes of a non-ASCII capital stay as they are; lowering them would need Unicode rules.
  EXPECT_EQ(mdns_normalize_name("\xC3\x84.LOCAL"), "\xC3\x84.local");
}

}  // namespace
}  // namespace tavro::mobile_file_receive
