// A date and time with the UTC offset it came with: RFC 3339 reading, with
// the reason texts of a failed read, RFC 3339 writing, and the plain text
// form "2024-05-01 10:00:00.0 +08:00:00". The offset is kept as given,
// never converted.
//
// Guaranteed: a value read from RFC 3339 text can always be written back
// as RFC 3339. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tavro::date_time {

struct OffsetDateTime {
  std::int32_t year = 1970;
  std::uint8_t month = 1;  // 1 to 12
  std::uint8_t day = 1;    // 1 to the month's length
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;         // 0 to 59 (a leap second reads as 59.999999999)
  std::uint32_t nanosecond = 0;    // 0 to 999 999 999
  std::int32_t offset_seconds = 0;  // east of UTC positive, west negative

  friend bool operator==(const OffsetDateTime&, const OffsetDateTime&) = default;
};

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" ("T" and "Z" in
// either case; any number of fraction digits, past nine ignored). A leap
// second (":60") is taken only as the last second of a month in UTC. The
// reasons: "a character literal was not valid", "the '<component>'
// component could not be parsed", "unexpected trailing characters; the end
// of input was expected", "<component> was not in range", with components
// year, month, day, hour, minute, second, subsecond, offset hour, offset
// minute.
std::expected<OffsetDateTime, std::string> parse_rfc3339(std::string_view text);

// "2024-05-01T10:00:00+08:00", "2024-05-01T10:00:00.5Z": a fraction only
// when not zero, trailing zeros dropped. Fails with "Failed to format date"
// for a year outside 0 to 9999 or an offset of 24 hours or more or with
// seconds.
std::expected<std::string, std::string> format_rfc3339(const OffsetDateTime& value);

// "2024-05-01 10:00:00.0 +08:00:00": the hour unpadded, the fraction with
// trailing zeros dropped but at least one digit, the offset's hours,
// minutes and seconds. Cannot fail.
std::string format_plain(const OffsetDateTime& value);

}  // namespace tavro::date_time
