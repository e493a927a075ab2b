#include "sentry/front_end_event.h"

#include <gtest/gtest.h>

#include <ostream>
#include <variant>

#include "json/writer.h"

namespace tavro::sentry {
namespace {

using Parsed = std::variant<SentryEvent, std::string>;

struct ParseCase {
  const char* name;
  std::string json;
  Parsed expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name << ": " << c.json; }

class ParseSentryEvent : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSentryEvent, ReadsTheRecordOrGivesTheReasonWithItsPosition) {
  auto got = parse_sentry_event(GetParam().json);
  const Parsed outcome = got ? Parsed(*got) : Parsed(got.error());
  EXPECT_EQ(outcome, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseSentryEvent,
    testing::Values(
        ParseCase{"empty_object", "{}", SentryEvent{}},
        ParseCase{"every_field",
                  R"({"message":"m","filename":"f.js","lineno":3,"colno":4,"error":"e","timestamp":"t",)"
                  R"("environment":"dev","reason":"r"})",
                  SentryEvent{"m", "f.js", 3, 4, "e", "t", "dev", "r"}},
        ParseCase{"nulls_are_none", R"({"message":null,"lineno":null,"environment":null})", SentryEvent{}},
        ParseCase{"unknown_keys_skipped", R"({"stack":[1,{"a":2}],"reason":"r"})",
                  SentryEvent{.reason = "r"}},
        ParseCase{"largest_line", R"({"lineno":18446744073709551615})",
                  SentryEvent{.lineno = 18446744073709551615u}},
        ParseCase{"array_form", R"(["m",null,1,null,null,null,null,"r"])",
                  SentryEvent{.message = "m", .lineno = 1, .reason = "r"}},
        ParseCase{"white_space_around", " \t\r\n{} \n", SentryEvent{}},
        ParseCase{"not_json", "hello", "expected value at line 1 column 1"},
        ParseCase{"trailing_characters", "{} x", "trailing characters at line 1 column 4"},
        ParseCase{"timestamp_number", R"({"timestamp":5})",
                  "invalid type: integer `5`, expected a string at line 1 column 14"},
        ParseCase{"negative_line", R"({"lineno":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 12"},
        ParseCase{"fractional_column", R"({"colno":1.5})",
                  "invalid type: floating point `1.5`, expected u64 at line 1 column 12"},
        ParseCase{"line_as_text", R"({"lineno":"3"})", R"(invalid type: string "3", expected u64 at line 1 column 13)"},
        ParseCase{"repeated_key_after_null", R"({"message":null,"message":"m"})",
                  "duplicate field `message` at line 1 column 25"},
        ParseCase{"bare_text", R"("oops")", R"(invalid type: string "oops", expected struct SentryEvent at line 1 column 6)"},
        ParseCase{"number", "5", "invalid type: integer `5`, expected struct SentryEvent at line 1 column 1"},
        ParseCase{"short_array", R"(["m"])",
                  "invalid length 1, expected struct SentryEvent with 8 elements at line 1 column 5"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

struct PrepareCase {
  const char* name;
  SentryEvent event;
  FrontEndEventParts parts;
};

void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.name; }

Frame frame(std::string file, std::uint64_t line, std::optional<std::uint64_t> column) {
  Frame f;
  f.filename = std::move(file);
  f.lineno = line;
  f.colno = column;
  return f;
}

class PrepareFrontEndEvent : public testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareFrontEndEvent, ChoosesTheMessageScrubsTheTextsAndShapesTheFrame) {
  EXPECT_EQ(prepare_front_end_event(GetParam().event, "production"), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(
    Events, PrepareFrontEndEvent,
    testing::Values(
        PrepareCase{"empty", {}, {"production", "Unknown error", {}, "unknown", std::nullopt}},
        PrepareCase{"reason_only", {.reason = "network down"}, {"production", "network down", {}, "unknown", {}}},
        PrepareCase{"message_wins", {.message = "m", .reason = "r"}, {"production", "m", {}, "unknown", {}}},
        PrepareCase{"empty_message_wins", {.message = "", .reason = "r"}, {"production", "", {}, "unknown", {}}},
        PrepareCase{"error_is_never_the_message", {.error = "TypeError: x"},
                    {"production", "Unknown error", {}, "unknown", "TypeError: x"}},
        PrepareCase{"frame_with_line_and_column", {.filename = "app.js", .lineno = 3, .colno = 9},
                    {"production", "Unknown error", {frame("app.js", 3, 9)}, "app.js", {}}},
        PrepareCase{"frame_without_column", {.filename = "app.js", .lineno = 3},
                    {"production", "Unknown error", {frame("app.js", 3, std::nullopt)}, "app.js", {}}},
        PrepareCase{"file_without_line_has_no_frame", {.filename = "app.js"},
                    {"production", "Unknown error", {}, "app.js", {}}},
        PrepareCase{"line_without_file_has_no_frame", {.lineno = 3, .colno = 4},
                    {"production", "Unknown error", {}, "unknown", {}}},
        PrepareCase{"absolute_path_under_users_folder", {.filename = "/Users/ana/app.js", .lineno = 1},
                    {"production", "Unknown error", {frame("[redacted]", 1, std::nullopt)}, "[redacted]", {}}},
        PrepareCase{"texts_scrubbed_and_joined", {.message = "failed\n  for  ana@example.com", .error = "at\t/x"},
                    {"production", "failed for [redacted]", {}, "unknown", "at [redacted]"}},
        PrepareCase{"environment_passed_unscrubbed", {.environment = " /odd  text "},
                    {" /odd  text ", "Unknown error", {}, "unknown", {}}}),
    [](const testing::TestParamInfo<PrepareCase>& info) { return info.param.name; });

TEST(FrontEndEvent, IsAJavascriptErrorEventWithTheCompatExtras) {
  const Event plain = front_end_event({"production", "Unknown error", {}, "unknown", std::nullopt});
  EXPECT_EQ(plain.platform, "javascript");
  EXPECT_EQ(plain.level, Level::error);
  EXPECT_EQ(plain.message, "Unknown error");
  EXPECT_EQ(plain.environment, "production");
  EXPECT_FALSE(plain.event_id.is_nil());
  EXPECT_TRUE(plain.exceptions.empty());
  EXPECT_TRUE(plain.tags.empty());
  EXPECT_EQ(json::write_value(json::Value(plain.extra)), R"({"compatCommand":true,"filename":"unknown"})");

  const Event with_error = front_end_event({"production", "m", {}, "unknown", "boom"});
  ASSERT_EQ(with_error.exceptions.size(), 1u);
  EXPECT_EQ(with_error.exceptions[0].type, "Error");
  EXPECT_EQ(with_error.exceptions[0].value, "boom");
  ASSERT_TRUE(with_error.exceptions[0].stacktrace);
  EXPECT_TRUE(with_error.exceptions[0].stacktrace->frames.empty());
  EXPECT_EQ(with_error.exceptions[0].mechanism, std::nullopt);
  EXPECT_EQ(with_error.exceptions[0].module, std::nullopt);

  const Event with_frame = front_end_event({"production", "m", {frame("app.js", 3, 9)}, "app.js", std::nullopt});
  ASSERT_EQ(with_frame.exceptions.size(), 1u);
  EXPECT_EQ(with_frame.exceptions[0].value, "m") << "the message stands in for a missing error";
  EXPECT_EQ(with_frame.exceptions[0].stacktrace->frames, std::vector<Frame>{frame("app.js", 3, 9)});
}

}  // namespace
}  // namespace tavro::sentry
