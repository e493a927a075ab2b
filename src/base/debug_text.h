// The debug form of a text, as error texts show a value they met and as fatal
// error lines show the fields of an error value: `Kind("text")`.
//
// Guaranteed: double quotes around the text; backslash, double quote, tab,
// carriage return, line feed and NUL escaped as \\ \" \t \r \n \0, the other
// control characters (U+0000..U+001F, U+007F, U+0080..U+009F) as \u{hex};
// everything else unchanged. A text longer than the limit is cut at the last
// whole UTF-8 sequence within it and ends with "…" before the closing quote,
// so an error text that quotes outside input stays small. Any thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

namespace tavro::base {

// Bytes of a value that error texts quote before cutting it short.
inline constexpr std::size_t kQuotedValueLimit = 256;

std::string debug_quoted(std::string_view text, std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// `text` with the escapes of the debug form but no quotes around it and the
// double quote left as it is: for outside texts inside a log line, where a
// line break or another control character would forge or garble a record.
std::string control_escaped(std::string_view text);

// `text` itself when it has at most `max_bytes` bytes, else its longest
// prefix of whole UTF-8 sequences within `max_bytes` followed by "…".
std::string shortened(std::string_view text, std::size_t max_bytes);

// `kind(field, field, …)` with each field in its debug form.
std::string debug_form(std::string_view kind, std::initializer_list<std::string_view> fields);

}  // namespace tavro::base
