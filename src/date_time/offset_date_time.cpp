/*
 * Turns RFC 3339 text into a date-time with its offset, and such values back into text. Reading
 * moves left to right over one view: each helper removes what it matched from the front, so the
 * order of calls is the grammar. Syntax is checked through to the end of the text before the date
 * and time fields are range-checked, and that order decides which reason a text with several
 * faults gets. The day-count helpers serve just the leap second check, which has to compare in
 * UTC. Nothing is shared between calls except constants.
 */
#include "date_time/offset_date_time.h"

#include <fmt/format.h>

#include <cstdlib>
#include <optional>

namespace tavro::date_time {
namespace {

constexpr std::string_view kInvalidLiteral = "a character literal was not valid";
constexpr std::string_view kTrailing = "unexpected trailing characters; the end of input was expected";

std::unexpected<std::string> component(std::string_view name) {
  return std::unexpected(fmt::format("the '{}' component could not be parsed", name));
}
std::unexpected<std::string> out_of_range(std::string_view name) {
  return std::unexpected(fmt::format("{} was not in range", name));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exactly `n` digits at the front of `input`, consumed.
std::optional<std::uint32_t> digits(std::string_view& input, std::size_t n) {
  // The view is shortened only once all n digits have passed, so a failed read leaves it where it
  // was. Callers ask for 2 or 4 digits, so the value stays at or below 9999.
  if (input.size() < n) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!is_digit(input[i])) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(input[i] - '0');
  }
  input.remove_prefix(n);
  return value;
}

bool literal(std::string_view& input, char c, bool any_case = false) {
  // A mismatch consumes nothing, which lets the parser also use this to probe for optional parts
  // such as the fraction's dot.
  if (input.empty()) return false;
  const char got = input.front();
  const bool same = got == c || (any_case && (got == c + ('a' - 'A') || got == c - ('a' - 'A')));
  if (!same) return false;
  input.remove_prefix(1);
  return true;
}

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1 to 12, because it indexes the table directly; the parser checks it
// first.
int days_in_month(std::int64_t year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of its year and month offsets
  // need no leap case. For 2024-05-01: era 5, year of era 24, day of year 61, day of era 8827,
  // result 19844.
  y -= m <= 2;
  // Rounds down for negative years too: January of year 0 gives y = -1, era -1 and year of era
  // 399, where plain division would give era 0 and a negative year of era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to 1970-01-01.
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  int month;
  int day;
};
// Inverse of days_from_civil. 19844 becomes 739312 after the shift, then era 5, day of era 8827,
// year of era 24, day of year 61, and so 2024-05-01.
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on the final day of an
  // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, while without it 146000 would give 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next civil year.
  return {yoe + era * 400 + (m <= 2), m, d};
}

// Whether 23:59:59.999999999 at `value`'s offset is the last instant of a
// month in UTC: the only moment a leap second may stand for.
bool is_month_end_in_utc(const OffsetDateTime& value) {
  const std::int64_t local = days_from_civil(value.year, value.month, value.day) * 86400 + value.hour * 3600 +
                             value.minute * 60 + value.second;
  const std::int64_t utc = local - value.offset_seconds;
  // Floors for instants before 1970: utc = -1 gives day -1 and second 86399 of that day, not day
  // 0.
  const std::int64_t days = utc >= 0 ? utc / 86400 : -((-utc + 86399) / 86400);
  const std::int64_t in_day = utc - days * 86400;
  // The parser has already turned second 60 into 59. 2017-01-01T00:59:60+01:00 is thus 23:59:59 on
  // 2016-12-31 in UTC and passes.
  if (in_day != 23 * 3600 + 59 * 60 + 59) return false;
  const Civil date = civil_from_days(days);
  return date.day == days_in_month(date.year, date.month);
}

std::string fraction_digits(std::uint32_t nanos) {
  // Padding to nine places keeps leading zeros: 50'000'000 becomes "050000000", then "05". Zero
  // ends as a single "0".
  std::string digits9 = fmt::format("{:09}", nanos);
  while (digits9.size() > 1 && digits9.back() == '0') digits9.pop_back();
  return digits9;
}

}  // namespace

std::expected<OffsetDateTime, std::string> parse_rfc3339(std::string_view input) {
  auto year = digits(input, 4);
  if (!year) return component("year");
  if (!literal(input, '-')) return std::unexpected(std::string(kInvalidLiteral));
  auto month = digits(input, 2);
  if (!month) return component("month");
  if (!literal(input, '-')) return std::unexpected(std::string(kInvalidLiteral));
  auto day = digits(input, 2);
  if (!day) return component("day");
  if (!literal(input, 'T', true)) return std::unexpected(std::string(kInvalidLiteral));
  auto hour = digits(input, 2);
  if (!hour) return component("hour");
  if (!literal(input, ':')) return std::unexpected(std::string(kInvalidLiteral));
  auto minute = digits(input, 2);
  if (!minute) return component("minute");
  if (!literal(input, ':')) return std::unexpected(std::string(kInvalidLiteral));
  auto second = digits(input, 2);
  if (!second) return component("second");
  std::uint32_t nanosecond = 0;
  if (literal(input, '.')) {
    if (input.empty() || !is_digit(input.front())) return component("subsecond");
    // The first digit counts hundreds of millions, so ".5" gives 500'000'000. After nine digits
    // the multiplier is 0: further digits add nothing but are still consumed, so they do not count
    // as trailing text.
    std::uint32_t multiplier = 100'000'000;
    while (!input.empty() && is_digit(input.front())) {
      nanosecond += static_cast<std::uint32_t>(input.front() - '0') * multiplier;
      multiplier /= 10;
      input.remove_prefix(1);
    }
  }
  std::int32_t offset_seconds = 0;
  if (!literal(input, 'Z', true)) {
    if (input.empty() || (input.front() != '+' && input.front() != '-')) return component("offset hour");
    const bool negative = input.front() == '-';
    input.remove_prefix(1);
    auto offset_hour = digits(input, 2);
    if (!offset_hour) return component("offset hour");
    if (!literal(input, ':')) return std::unexpected(std::string(kInvalidLiteral));
    auto offset_minute = digits(input, 2);
    if (!offset_minute) return component("offset minute");
    // Checked before the trailing-text test, so "+25:00x" is reported as an offset hour out of
    // range.
    if (*offset_hour > 23) return out_of_range("offset hour");
    if (*offset_minute > 59) return out_of_range("offset minute");
    // The sign comes from the character and covers hours and minutes together: "-05:30" gives
    // -19800, and "-00:30" gives -1800 although its hour is zero.
    offset_seconds = static_cast<std::int32_t>(*offset_hour * 3600 + *offset_minute * 60) * (negative ? -1 : 1);
  }
  if (!input.empty()) return std::unexpected(std::string(kTrailing));

  const bool leap_second = *second == 60;
  if (leap_second) {
    // Rewriting 60 lets the second pass the range check below; a fraction given with it is
    // replaced. The flag keeps the fact for the last check.
    second = 59;
    nanosecond = 999'999'999;
  }
  if (*month < 1 || *month > 12) return out_of_range("month");
  // Relies on the month check just above, since days_in_month does not check its index.
  if (*day < 1 || *day > static_cast<std::uint32_t>(days_in_month(*year, static_cast<int>(*month))))
    return out_of_range("day");
  if (*hour > 23) return out_of_range("hour");
  if (*minute > 59) return out_of_range("minute");
  if (*second > 59) return out_of_range("second");
  OffsetDateTime value{static_cast<std::int32_t>(*year),   static_cast<std::uint8_t>(*month),
                       static_cast<std::uint8_t>(*day),    static_cast<std::uint8_t>(*hour),
                       static_cast<std::uint8_t>(*minute), static_cast<std::uint8_t>(*second),
                       nanosecond,                         offset_seconds};
  // Has to follow the range checks, as the day arithmetic expects a real date.
  if (leap_second && !is_month_end_in_utc(value)) return out_of_range("second");
  return value;
}

std::expected<std::string, std::string> format_rfc3339(const OffsetDateTime& v) {
  const std::int32_t offset = std::abs(v.offset_seconds);
  // The written form has no place for offset seconds, so an offset such as 3630 is refused rather
  // than cut short.
  if (v.year < 0 || v.year > 9999 || offset >= 24 * 3600 || offset % 60 != 0)
    return std::unexpected(std::string("Failed to format date"));
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", v.year, v.month, v.day, v.hour, v.minute,
                                v.second);
  if (v.nanosecond != 0) out += "." + fraction_digits(v.nanosecond);
  if (v.offset_seconds == 0) return out + "Z";
  // The sign is taken from the original value and the numbers from its absolute one, so -1800 is
  // written "-00:30".
  fmt::format_to(std::back_inserter(out), "{}{:02}:{:02}", v.offset_seconds < 0 ? '-' : '+', offset / 3600,
                 offset / 60 % 60);
  return out;
}

std::string format_plain(const OffsetDateTime& v) {
  const std::int32_t offset = std::abs(v.offset_seconds);
  // Shows what format_rfc3339 refuses or shortens: offset seconds appear (-8107 gives
  // "-02:15:07"), and a zero offset is written out as "+00:00:00".
  return fmt::format("{:04}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:{:02}", v.year, v.month, v.day, v.hour,
                     v.minute, v.second, fraction_digits(v.nanosecond), v.offset_seconds < 0 ? '-' : '+',
                     offset / 3600, offset / 60 % 60, offset % 60);
}

}  // namespace tavro::date_time
