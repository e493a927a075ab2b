/*
 * Table tests for the date conversion, driven through transfer_date_to_millis with a number, a
 * text or no date. Each row pairs an input with the expected milliseconds or none, and the failure
 * message carries the row's name or text, so a broken rule can be found without a debugger.
 */
#include "mobile_file_receive/transfer_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavro::mobile_file_receive {
namespace {

using records::TransferDate;
constexpr auto none = std::nullopt;

// The rows at exactly 1e10 and 1.2e9 pin the limits as exclusive: each falls to the next smaller
// unit. The rounding row adds up to 20,000,000,000.5, which a double holds exactly, so it tests
// rounding away from zero and not a loss of precision.
TEST(TransferDate, NumbersCountMillisecondsSecondsSince1970OrSecondsSince2001) {
  struct Case {
    const char* name;
    double date;
    std::optional<std::uint64_t> millis;
  } cases[] = {
      {"unix_seconds", 1'700'000'000, 1'700'000'000'000},
      {"unix_millis", 1'700'000'000'000, 1'700'000'000'000},
      {"seconds_since_2001", 700'000'000, 1'678'307'200'000},
      {"zero_is_the_2001_reference", 0, 978'307'200'000},
      {"fraction_of_a_second", 1.5, 978'307'201'500},
      {"negative_unix_seconds", -1'300'000'000, none},
      {"exactly_1e10_is_seconds", 1e10, 10'000'000'000'000},
      {"exactly_1_2e9_is_seconds_since_2001", 1.2e9, 2'178'307'200'000},
      {"half_rounds_away_from_zero", 1e10 + 0.5 + 1e10, 20'000'000'001},
      {"far_before_2001", -978'307'200, none},
      {"huge_saturates", 1e300, std::numeric_limits<std::uint64_t>::max()},
      {"not_finite", std::numeric_limits<double>::infinity(), none},
      {"not_a_number", std::nan(""), none},
  };
  for (const auto& c : cases) EXPECT_EQ(transfer_date_to_millis(TransferDate(c.date)), c.millis) << c.name;
}

// Several rows spell the same instant, 1,704,067,200,000, with different separators and offsets.
// The rows around 1970 show that the epoch itself gives none while one millisecond later gives 1.
TEST(TransferDate, TextsAreRfc3339DateTimes) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> millis;
  } cases[] = {
      {"2024-01-01T08:00:00+08:00", 1'704'067'200'000},
      {"2024-01-01 00:00:00Z", 1'704'067'200'000},
      {"2024-01-01t00:00:00z", 1'704'067'200'000},
      {"2024-01-01T00:00:00.9999Z", 1'704'067'200'999},
      {"2024-01-01T00:00:00.5Z", 1'704'067'200'500},
      {"2023-12-31T19:00:00-05:00", 1'704'067'200'000},
      {"2024-02-29T00:00:00Z", 1'709'164'800'000},
      {"2023-02-29T00:00:00Z", none},
      {"1970-01-01T00:00:00Z", none},
      {"1970-01-01T00:00:00.001Z", 1},
      {"1969-12-31T23:59:59Z", none},
      {"2024-01-01T00:00:00", none},
      {"2024-01-01", none},
      {"2024-01-01T24:00:00Z", none},
      {"2024-13-01T00:00:00Z", none},
      {"2024-01-01T00:00:00.Z", none},
      {"2024-01-01T00:00:00+0800", none},
      {"2024-01-01T00:00:00Z ", none},
      {"1700000000", none},
      {"yesterday", none},
      {"", none},
  };
  // Wrapping the text in a std::string makes the variant hold text, even for rows made only of
  // digits.
  for (const auto& c : cases) EXPECT_EQ(transfer_date_to_millis(TransferDate(std::string(c.text))), c.millis) << c.text;
}

TEST(TransferDate, NoDateGivesNone) { EXPECT_EQ(transfer_date_to_millis(std::nullopt), none); }

}  // namespace
}  // namespace tavro::mobile_file_receive
