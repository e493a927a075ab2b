/*
 * Turns the date of a transfer header into Unix milliseconds, or into none when it cannot be used.
 * transfer_date_to_millis picks the route by what the variant holds: number_to_millis chooses the
 * unit by magnitude, while rfc3339_to_unix_millis walks a single cursor through the text with
 * digits and take. The text route checks field ranges only after the whole shape has matched, then
 * gets its day count from days_from_civil. No state survives a call.
 */
#include "mobile_file_receive/transfer_date.h"

#include <cmath>
#include <limits>

namespace tavro::mobile_file_receive {
namespace {

constexpr double kMillisecondsAbove = 10'000'000'000.0;
constexpr double kUnixSecondsAbove = 1'200'000'000.0;
constexpr double kReferenceDateMillis = 978'307'200'000.0;  // 2001-01-01T00:00:00Z

std::optional<std::uint64_t> number_to_millis(double a) {
  // Infinity has to stop here, since it would pass the checks below and come out as the saturated
  // maximum.
  if (!std::isfinite(a)) return std::nullopt;
  double value;
  // The magnitude picks the unit, so -1,300,000,000 is read as Unix seconds and then dropped as
  // negative, not added to the 2001 reference. Both limits are exclusive. Example: 700,000,000 is
  // under both, giving 700,000,000,000 + 978,307,200,000 = 1,678,307,200,000.
  if (std::fabs(a) > kMillisecondsAbove) value = a;
  else if (std::fabs(a) > kUnixSecondsAbove) value = a * 1000.0;
  else value = a * 1000.0 + kReferenceDateMillis;
  if (!(value > 0.0)) return std::nullopt;
  const double rounded = std::round(value);
  // 2^64 is exactly representable; everything at or above it saturates.
  if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

// Reads exactly `count` decimal digits at `at`.
std::optional<int> digits(std::string_view text, std::size_t& at, int count) {
  // The length is checked before anything is read, and the cursor moves only on success.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

bool take(std::string_view text, std::size_t& at, char c) {
  // A mismatch leaves the cursor in place, so a caller can try one character after another, as
  // with "Z" and "z".
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, because it indexes the table. The caller's range test
  // checks the month before it calls this.
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2 ? 1 : 0;
  // Subtracting 399 makes the division round down for negative years: -1 falls in era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // March to July has 153 days, and the pattern repeats every five months. Example: 2024-01-01
  // becomes year 2023, month index 10, so doy is 1532 / 5 = 306, doe is 8706 and the result is
  // 19723.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<std::int64_t> rfc3339_to_unix_millis(std::string_view text) {
  std::size_t at = 0;
  const auto year = digits(text, at, 4);
  if (!year || !take(text, at, '-')) return std::nullopt;
  const auto month = digits(text, at, 2);
  if (!month || !take(text, at, '-')) return std::nullopt;
  const auto day = digits(text, at, 2);
  if (!day || at >= text.size()) return std::nullopt;
  const char separator = text[at++];
  if (separator != 'T' && separator != 't' && separator != ' ') return std::nullopt;
  const auto hour = digits(text, at, 2);
  if (!hour || !take(text, at, ':')) return std::nullopt;
  const auto minute = digits(text, at, 2);
  if (!minute || !take(text, at, ':')) return std::nullopt;
  const auto second = digits(text, at, 2);
  if (!second) return std::nullopt;
  int millis = 0;
  if (take(text, at, '.')) {
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits after the third are consumed but not added, so a long fraction cannot overflow the
      // int.
      if (at - first < 3) millis = millis * 10 + (text[at] - '0');
      ++at;
    }
    if (at == first) return std::nullopt;
    // Short fractions are scaled up: ".5" reads as 5 and becomes 500.
    for (std::size_t n = at - first; n < 3; ++n) millis *= 10;
  }
  int offset_minutes = 0;
  if (take(text, at, 'Z') || take(text, at, 'z')) {
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    // The offset is later subtracted from the local time: 08:00 at +08:00 is 480 minutes ahead,
    // hence 00:00 UTC.
    const int sign = text[at++] == '-' ? -1 : 1;
    const auto offset_hours = digits(text, at, 2);
    if (!offset_hours || !take(text, at, ':')) return std::nullopt;
    const auto offset_mins = digits(text, at, 2);
    if (!offset_mins || *offset_hours > 23 || *offset_mins > 59) return std::nullopt;
    offset_minutes = sign * (*offset_hours * 60 + *offset_mins);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // A leap second (60) is accepted and counts as the minute's end.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 || *minute > 59 ||
      *second > 60)
    return std::nullopt;
  const std::int64_t seconds = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second -
                               static_cast<std::int64_t>(offset_minutes) * 60;
  return seconds * 1000 + millis;
}

std::optional<std::uint64_t> transfer_date_to_millis(const std::optional<records::TransferDate>& date) {
  if (!date) return std::nullopt;
  if (const double* number = std::get_if<double>(&*date)) return number_to_millis(*number);
  // A text made of digits is not retried as a number; "1700000000" fails at the missing dash after
  // "1700".
  const auto millis = rfc3339_to_unix_millis(std::get<std::string>(*date));
  if (!millis || *millis <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(*millis);
}

}  // namespace tavro::mobile_file_receive
