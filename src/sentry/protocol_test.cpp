/*
 * Checks the JSON and text forms that the protocol code produces: ids, timestamps, events,
 * sessions and envelopes. Payloads are parsed back and looked up by key, so member order is free
 * there, while the envelope is compared byte for byte.
 */
#include "sentry/protocol.h"

#include <gtest/gtest.h>

#include "json/parse.h"
#include "sentry/envelope.h"

namespace tavro::sentry {
namespace {

// A parse failure is recorded with the offending text, and a default value is returned in its
// place.
json::Value parsed(const std::string& text) {
  auto value = json::parse_value(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

TEST(Uuid, IsARandomVersionFourIdInBothForms) {
  const Uuid a = Uuid::random(), b = Uuid::random();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.simple().size(), 32u);
  const std::string h = a.hyphenated();
  ASSERT_EQ(h.size(), 36u);
  // Index 14 follows 8 digits, a hyphen, 4 digits and a hyphen, and holds the version digit.
  EXPECT_EQ(h[14], '4') << h;
  // Index 19 opens the fourth group; its top two bits are the variant 10, which leaves 8, 9, a or
  // b.
  EXPECT_NE(std::string("89ab").find(h[19]), std::string::npos) << h;
  EXPECT_EQ(Uuid::parse(h), a);
  EXPECT_EQ(Uuid::parse(a.simple()), a);
  EXPECT_EQ(Uuid::parse("not-an-id"), std::nullopt);
  // The length is right for the simple form, but g is no hex digit.
  EXPECT_EQ(Uuid::parse(std::string(32, 'g')), std::nullopt);
}

TEST(Rfc3339, WritesUtcWithMilliseconds) {
  EXPECT_EQ(rfc3339_millis(1'000'000'000'500), "2001-09-09T01:46:40.500Z");
  EXPECT_EQ(rfc3339_millis(0), "1970-01-01T00:00:00.000Z");
}

TEST(WriteEvent, LeavesOutWhatIsNoneAndWritesTheRest) {
  Event event;
  event.event_id = *Uuid::parse("0123456789abcdef0123456789abcdef");
  event.timestamp_millis = 1'000'000'000'500;
  event.message = "m";
  event.tags = {{"command", "c"}};
  event.extra.insert_or_assign("n", json::Value(1));
  Exception exception;
  exception.type = "CommandError";
  exception.value = "v";
  Frame frame;
  frame.instruction_addr = 0x1f;
  frame.filename = "a.js";
  exception.stacktrace = Stacktrace{.frames = {frame}};
  event.exceptions.push_back(exception);
  const json::Value json = parsed(write_event(event));
  EXPECT_EQ(json.find("event_id")->as_string(), "0123456789abcdef0123456789abcdef");
  // The payload counts in seconds: 1,000,000,000,500 ms becomes 1,000,000,000.5, which a double
  // holds exactly, so plain equality works.
  EXPECT_EQ(json.find("timestamp")->as_number().to_double(), 1'000'000'000.5);
  EXPECT_EQ(json.find("level")->as_string(), "error");
  EXPECT_EQ(json.find("platform")->as_string(), "native");
  EXPECT_EQ(json.find("message")->as_string(), "m");
  // find gives a null pointer for an absent key. Unset optionals such as release and an empty list
  // such as breadcrumbs are both left out.
  EXPECT_EQ(json.find("release"), nullptr);
  EXPECT_EQ(json.find("user"), nullptr);
  EXPECT_EQ(json.find("breadcrumbs"), nullptr);
  EXPECT_EQ(json.find("tags")->find("command")->as_string(), "c");
  const json::Value& written = json.find("exception")->find("values")->as_array().at(0);
  EXPECT_EQ(written.find("type")->as_string(), "CommandError");
  EXPECT_EQ(written.find("module"), nullptr);
  EXPECT_EQ(written.find("mechanism"), nullptr);
  const json::Value& f = written.find("stacktrace")->find("frames")->as_array().at(0);
  // Addresses are written as hex strings, not as JSON numbers.
  EXPECT_EQ(f.find("instruction_addr")->as_string(), "0x1f");
  EXPECT_EQ(f.find("filename")->as_string(), "a.js");
  EXPECT_EQ(f.find("lineno"), nullptr);
  EXPECT_EQ(json.find("sdk")->find("name")->as_string(), kSdkName);
}

TEST(WriteSession, HoldsTheRunsHealth) {
  Session s{.sid = *Uuid::parse("0123456789abcdef0123456789abcdef"), .init = true, .started_millis = 1000,
            .timestamp_millis = 3500, .status = SessionStatus::exited, .errors = 2, .release = "r", .environment = "e"};
  const json::Value json = parsed(write_session(s));
  // A session id takes the hyphenated form, whereas event_id above takes the simple one.
  EXPECT_EQ(json.find("sid")->as_string(), "01234567-89ab-cdef-0123-456789abcdef");
  EXPECT_EQ(json.find("status")->as_string(), "exited");
  EXPECT_EQ(json.find("errors")->as_number().as_unsigned(), 2u);
  // 3500 ms less 1000 ms is 2500 ms, written as 2.5 seconds.
  EXPECT_EQ(json.find("duration")->as_number().to_double(), 2.5);
  EXPECT_EQ(json.find("started")->as_string(), "1970-01-01T00:00:01.000Z");
  EXPECT_EQ(json.find("attrs")->find("release")->as_string(), "r");
  EXPECT_EQ(json.find("did"), nullptr) << "no user or machine id";
}

TEST(Envelope, IsAHeaderLineAndItemsWithTheirExactLengths) {
  Envelope envelope;
  envelope.event_id = *Uuid::parse("0123456789abcdef0123456789abcdef");
  // The accented letter takes two bytes in UTF-8, so a length counted in characters would show up
  // as 9 in the item header.
  const std::string payload = "{\"a\":\"\xC3\xA9\"}";  // 10 bytes, 9 characters
  envelope.items.push_back({"event", payload});
  envelope.items.push_back({"session", "{}"});
  const std::string body = envelope.serialize("http://k@127.0.0.1:1/2", 0);
  // Each length leaves out the newline that ends its payload, so the session's {} counts as 2.
  EXPECT_EQ(body,
            "{\"event_id\":\"0123456789abcdef0123456789abcdef\",\"dsn\":\"http://k@127.0.0.1:1/2\","
            "\"sent_at\":\"1970-01-01T00:00:00.000Z\"}\n"
            "{\"type\":\"event\",\"length\":10}\n" + payload + "\n"
            "{\"type\":\"session\",\"length\":2}\n{}\n");
}

}  // namespace
}  // namespace tavro::sentry
