// The dates of a phone transfer header as Unix epoch milliseconds.
//
// A number counts milliseconds when its magnitude is above 1e10, otherwise
// seconds: since 1970 above 1.2e9, since 2001-01-01 (the phone platform's
// reference date) below. A text is an RFC 3339 date-time ("T", "t" or a
// space between date and time, any number of fraction digits, "Z", "z" or a
// numeric offset). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "records/transfer_header.h"

namespace tavro::mobile_file_receive {

// None for no date, a number that is not finite or not above 0 once
// converted, and a text that is no RFC 3339 date-time or names an instant
// not after 1970-01-01T00:00:00Z. Numbers round half away from zero and
// saturate at the largest unsigned 64-bit value; a text's fraction is cut
// to whole milliseconds.
std::optional<std::uint64_t> transfer_date_to_millis(const std::optional<records::TransferDate>& date);

// The RFC 3339 text rule alone; may be 0 or negative.
std::optional<std::int64_t> rfc3339_to_unix_millis(std::string_view text);

}  // namespace tavro::mobile_file_receive
