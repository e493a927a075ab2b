/*
 * Checks reading through a table of texts, and both written forms through small direct cases. The
 * reading table compares a parsed value by its plain form, so those cases depend on format_plain
 * as well as on the parser, and a fault in either can fail them. The RFC 3339 writing cases start
 * from parsed text or from hand-built values that the parser would not return.
 */
#include "date_time/offset_date_time.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tavro::date_time {
namespace {

// One text and its expected outcome. An empty reason means the text must read and give `plain`;
// otherwise `plain` is left empty and unused.
struct ReadCase {
  const char* name;
  std::string text;
  std::string plain;   // the value's plain form when it reads
  std::string reason;  // else the reason
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ReadCase.
// With it, a failing case is shown by its name.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class Rfc3339Read : public testing::TestWithParam<ReadCase> {};

TEST_P(Rfc3339Read, GivesTheValueOrItsReason) {
  const ReadCase& c = GetParam();
  auto got = parse_rfc3339(c.text);
  if (c.reason.empty()) {
    // Both branches use ASSERT because the next line reads the value or the error, which is
    // undefined when the expected holds the other one. The streamed text shows what came back
    // instead.
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(format_plain(*got), c.plain);
  } else {
    ASSERT_FALSE(got) << format_plain(*got);
    EXPECT_EQ(got.error(), c.reason);
  }
}

// Each name becomes part of a gtest test name, so it must be unique and made of letters, digits
// and underscores. Several texts carry two faults to fix the order of checks: "+25:00x" must name
// the offset hour, while "2024-02-31T10:00:00Zx" must name the trailing text and not the day. The
// two accepted leap seconds are the same kind of instant seen at different offsets: 00:59:60 at
// +01:00 is 23:59:60 in UTC on the last day of December.
INSTANTIATE_TEST_SUITE_P(
    Texts, Rfc3339Read,
    testing::Values(
        ReadCase{"offset_east_kept", "2024-05-01T10:00:00+08:00", "2024-05-01 10:00:00.0 +08:00:00", ""},
        ReadCase{"zulu_with_half_second", "2024-05-01T10:00:00.5Z", "2024-05-01 10:00:00.5 +00:00:00", ""},
        ReadCase{"lower_case_t_and_z", "2024-05-01t09:07:05z", "2024-05-01 9:07:05.0 +00:00:00", ""},
        ReadCase{"offset_west", "1999-12-31T23:59:59.123-05:30", "1999-12-31 23:59:59.123 -05:30:00", ""},
        ReadCase{"negative_zero_hours", "2024-05-01T00:00:00-00:30", "2024-05-01 0:00:00.0 -00:30:00", ""},
        ReadCase{"nanoseconds_and_beyond", "2024-05-01T10:00:00.1234567891Z", "2024-05-01 10:00:00.123456789 +00:00:00", ""},
        ReadCase{"fraction_keeps_inner_zeros", "2024-05-01T10:00:00.050Z", "2024-05-01 10:00:00.05 +00:00:00", ""},
        ReadCase{"leap_day", "2024-02-29T00:00:00Z", "2024-02-29 0:00:00.0 +00:00:00", ""},
        ReadCase{"year_zero", "0000-01-01T00:00:00Z", "0000-01-01 0:00:00.0 +00:00:00", ""},
        ReadCase{"leap_second_at_month_end", "2016-12-31T23:59:60Z", "2016-12-31 23:59:59.999999999 +00:00:00", ""},
        ReadCase{"leap_second_at_utc_month_end", "2017-01-01T00:59:60+01:00", "2017-01-01 0:59:59.999999999 +01:00:00", ""},
        ReadCase{"date_only", "2024-05-01", "", "a character literal was not valid"},
        ReadCase{"space_for_t", "2024-05-01 10:00:00Z", "", "a character literal was not valid"},
        ReadCase{"slash_separator", "2024/05/01T10:00:00Z", "", "a character literal was not valid"},
        ReadCase{"offset_without_colon", "2024-05-01T10:00:00+0800", "", "a character literal was not valid"},
        ReadCase{"short_year", "24-05-01T10:00:00Z", "", "the 'year' component could not be parsed"},
        ReadCase{"one_digit_month", "2024-5-01T10:00:00Z", "", "the 'month' component could not be parsed"},
        ReadCase{"missing_seconds", "2024-05-01T10:00Z", "", "a character literal was not valid"},
        ReadCase{"one_digit_second", "2024-05-01T10:00:5Z", "", "the 'second' component could not be parsed"},
        ReadCase{"dot_without_digits", "2024-05-01T10:00:00.Z", "", "the 'subsecond' component could not be parsed"},
        ReadCase{"no_offset", "2024-05-01T10:00:00", "", "the 'offset hour' component could not be parsed"},
        ReadCase{"short_offset_minute", "2024-05-01T10:00:00+08:0", "", "the 'offset minute' component could not be parsed"},
        ReadCase{"trailing_text", "2024-05-01T10:00:00Z ", "", "unexpected trailing characters; the end of input was expected"},
        ReadCase{"month_thirteen", "2024-13-01T10:00:00Z", "", "month was not in range"},
        ReadCase{"february_thirtieth", "2023-02-29T10:00:00Z", "", "day was not in range"},
        ReadCase{"day_zero", "2024-05-00T10:00:00Z", "", "day was not in range"},
        ReadCase{"hour_twenty_four", "2024-05-01T24:00:00Z", "", "hour was not in range"},
        ReadCase{"minute_sixty", "2024-05-01T10:60:00Z", "", "minute was not in range"},
        ReadCase{"second_sixty_one", "2024-05-01T10:00:61Z", "", "second was not in range"},
        ReadCase{"leap_second_mid_month", "2024-05-01T23:59:60Z", "", "second was not in range"},
        ReadCase{"offset_hour_twenty_four", "2024-05-01T10:00:00+24:00", "", "offset hour was not in range"},
        ReadCase{"offset_minute_sixty", "2024-05-01T10:00:00+08:60", "", "offset minute was not in range"},
        ReadCase{"offset_range_before_trailing_text", "2024-05-01T10:00:00+25:00x", "", "offset hour was not in range"},
        ReadCase{"trailing_text_before_day_range", "2024-02-31T10:00:00Zx", "",
                 "unexpected trailing characters; the end of input was expected"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rfc3339Write, FractionOnlyWhenNotZeroAndZForZeroOffset) {
  // Each pair is a text and what it must become after reading and writing. ".500" loses its
  // trailing zeros, ".000" loses the whole fraction, and "+00:00" comes back as "Z", since a zero
  // offset is stored the same way for both spellings.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-05-01T10:00:00+08:00", "2024-05-01T10:00:00+08:00"},
      {"2024-05-01T10:00:00.500Z", "2024-05-01T10:00:00.5Z"},
      {"2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00.000000001-00:30", "2024-05-01T10:00:00.000000001-00:30"},
      {"2024-05-01T10:00:00+00:00", "2024-05-01T10:00:00Z"},
  };
  for (const auto& [text, written] : cases) {
    auto value = parse_rfc3339(text);
    ASSERT_TRUE(value) << text;
    // Comparing the expected directly with the text also fails when formatting returned an error,
    // so no separate check is needed.
    EXPECT_EQ(format_rfc3339(*value), written) << text;
  }
}

TEST(Rfc3339Write, ValuesOutsideTheFormFailToFormat) {
  // Fields not named keep their defaults, a valid 1970-01-01 at offset zero, so each value breaks
  // one rule: year above 9999, year below 0, an offset of a full day, and an offset of 3630
  // seconds, which is under a day but not a whole minute.
  for (const OffsetDateTime value : {OffsetDateTime{.year = 10000}, OffsetDateTime{.year = -1},
                                     OffsetDateTime{.offset_seconds = 24 * 3600},
                                     OffsetDateTime{.offset_seconds = 3600 + 30}}) {
    auto written = format_rfc3339(value);
    ASSERT_FALSE(written) << *written;
    EXPECT_EQ(written.error(), "Failed to format date");
  }
}

TEST(PlainForm, OffsetSecondsAndUnpaddedHour) {
  // The offset is -8107 seconds, which splits into 2 hours, 15 minutes and 7 seconds behind a
  // single minus sign. The 120'000'000 nanoseconds shorten to ".12", and hour 7 stays one digit
  // while the minute and second are padded.
  EXPECT_EQ(format_plain(OffsetDateTime{2024, 5, 1, 7, 3, 9, 120'000'000, -(3600 * 2 + 60 * 15 + 7)}),
            "2024-05-01 7:03:09.12 -02:15:07");
}

}  // namespace
}  // namespace tavro::date_time
