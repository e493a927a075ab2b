/*
 * Exercises look-up and decoding on payloads built in place, with no bridge or running command.
 * The look-up tests come first, then those that wrap a reason in the argument error. Most messages
 * are compared whole, because they are the texts a call is rejected with.
 */
#include "bridge/arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>


namespace tavro::bridge {
namespace {

using json::Value;

// Guards against a typing slip in a test's JSON, which would otherwise surface as a puzzling
// look-up error. It uses EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
CallPayload payload_of(std::string_view text) {
  CallPayload payload = CallPayload::from_text(text);
  EXPECT_EQ(payload.unreadable(), nullptr) << text;
  return payload;
}

TEST(LookUpArgument, FindsTheMemberUnderItsKey) {
  // The item and the result of the look-up both refer to this payload rather than copy it, so it
  // is a named local that outlives them.
  const CallPayload payload = payload_of(R"({"label":"main-page","other":1})");
  auto found = look_up_argument({"close_window", "label", payload});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->get(), Value("main-page"));
}

// The look-up leaves the meaning of null to the reader; an optional, for example, takes it as
// none.
TEST(LookUpArgument, NullMemberIsFoundAndHandedOn) {
  const CallPayload payload = payload_of(R"({"config":null})");
  auto found = look_up_argument({"open_window", "config", payload});
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->get().is_null());
}

TEST(LookUpArgument, MissingKeyOrNonObjectPayload) {
  // "Config" shows that keys are matched with their case. The other texts are valid JSON but not
  // objects, and the last is a string that merely equals the key.
  for (const char* text : {R"({"Config":{}})", "[]", "null", R"("config")"}) {
    const CallPayload payload = payload_of(text);
    auto found = look_up_argument({"open_window", "config", payload});
    ASSERT_FALSE(found) << text;
    EXPECT_EQ(found.error(), "command open_window missing required key config");
  }
}

TEST(LookUpArgument, RawBytesPayload) {
  // The two bytes spell "{}" in ASCII, yet they are not parsed: a payload made from raw bytes
  // stays raw whatever it contains.
  const CallPayload payload = CallPayload::from_raw_bytes({0x7b, 0x7d});
  ASSERT_TRUE(payload.is_raw_bytes());
  auto found = look_up_argument({"vantor_init", "config", payload});
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "command vantor_init expected a value for key config but the IPC call used a bytes payload");
}

// A text that is not JSON holds no member at all; every key gets the text's
// own reason, with its position, rather than a missing key.
TEST(LookUpArgument, UnreadableTextGivesItsOwnReason) {
  // Columns count from 1. The cut-off text is 9 characters long and fails at its end; the
  // surrogate fails at column 17, the closing quote, where a second escape would have to start; of
  // 129 brackets the last one is past the limit of 128.
  struct Case {
    const char* name;
    std::string text;
    std::string reason;
  } cases[] = {
      {"cut_off", R"({"label":)", "EOF while parsing a value at line 1 column 9"},
      {"not_json", "label=main", "expected value at line 1 column 1"},
      {"lone_surrogate", R"({"label":"\ud800"})", "unexpected end of hex escape at line 1 column 17"},
      {"too_deep", std::string(129, '[') + std::string(129, ']'), "recursion limit exceeded at line 1 column 129"},
      {"two_values", "{} {}", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) {
    const CallPayload payload = CallPayload::from_text(c.text);
    ASSERT_NE(payload.unreadable(), nullptr) << c.name;
    auto found = look_up_argument({"close_window", "label", payload});
    ASSERT_FALSE(found) << c.name;
    EXPECT_EQ(found.error(), c.reason) << c.name;
    // Decoding gives the same reason, with only the prefix naming key and command put in front.
    EXPECT_EQ(decode_argument<std::string>({"close_window", "label", payload}).error(),
              "invalid args `label` for command `close_window`: " + c.reason)
        << c.name;
  }
}

// The value is 1 << 20, or 1048576, bytes long. The error quotes only its beginning, then an
// ellipsis (the bytes E2 80 A6) and the full size, so a huge argument cannot produce a huge reply.
TEST(DecodeArgument, ALongBadValueIsQuotedShort) {
  const std::string huge(1u << 20, 'u');
  const CallPayload payload = payload_of(R"({"enabled":")" + huge + R"("})");
  const auto error = decode_argument<bool>({"set_sentry_enabled", "enabled", payload}).error();
  EXPECT_LT(error.size(), 400u);
  EXPECT_EQ(error.rfind("invalid args `enabled` for command `set_sentry_enabled`: invalid type: string \"uuu", 0), 0u);
  EXPECT_TRUE(error.ends_with("u\xE2\x80\xA6\" (1048576 bytes), expected a boolean"))
      << error.substr(error.size() - 40);
}

TEST(ArgumentError, FillsKeyCommandAndReason) {
  EXPECT_EQ(argument_error("config", "open_window", "missing field `label`"),
            "invalid args `config` for command `open_window`: missing field `label`");
}

// One payload serves several commands here, since the command's name only goes into the error
// texts. The failures cover a text read as a flag, a fraction read as an integer, and a key that
// is absent.
TEST(DecodeArgument, PlainKindsGoThroughTheSameSteps) {
  const CallPayload payload = payload_of(R"({"enabled":true,"label":"x","count":1.5,"maybe":null})");
  EXPECT_EQ(decode_argument<bool>({"set_sentry_enabled", "enabled", payload}), true);
  EXPECT_EQ(decode_argument<std::string>({"close_window", "label", payload}), "x");
  EXPECT_EQ(decode_argument<std::optional<std::string>>({"c", "maybe", payload}), std::nullopt);
  EXPECT_EQ(decode_argument<bool>({"set_sentry_enabled", "label", payload}).error(),
            "invalid args `label` for command `set_sentry_enabled`: invalid type: string \"x\", expected a boolean");
  EXPECT_EQ(decode_argument<std::uint32_t>({"c", "count", payload}).error(),
            "invalid args `count` for command `c`: invalid type: floating point `1.5`, expected u32");
  EXPECT_EQ(decode_argument<bool>({"set_sentry_enabled", "enabled2", payload}).error(),
            "invalid args `enabled2` for command `set_sentry_enabled`: command set_sentry_enabled missing required key "
            "enabled2");
}

// The reader's own reason, "no n", gets the same prefix as a look-up fault.
TEST(DecodeArgument, WithAReaderFunction) {
  const CallPayload payload = payload_of(R"({"input":{"n":1}})");
  auto read_n = [](const Value& value) -> std::expected<int, std::string> {
    const Value* n = value.find("n");
    if (n == nullptr) return std::unexpected(std::string("no n"));
    return static_cast<int>(n->as_number().as_unsigned());
  };
  EXPECT_EQ(decode_argument_with({"cmd", "input", payload}, read_n), 1);
  const CallPayload empty = payload_of(R"({"input":{}})");
  EXPECT_EQ(decode_argument_with({"cmd", "input", empty}, read_n).error(),
            "invalid args `input` for command `cmd`: no n");
  // Even an empty byte list counts as raw bytes, so the look-up fails and the reader is not
  // called.
  const CallPayload bytes = CallPayload::from_raw_bytes({});
  EXPECT_EQ(decode_argument_with({"cmd", "input", bytes}, read_n).error(),
            "invalid args `input` for command `cmd`: command cmd expected a value for key input but the IPC call used "
            "a bytes payload");
}

}  // namespace
}  // namespace tavro::bridge
