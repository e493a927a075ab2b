// The debug form of a text, as error texts show a value they met and as fatal
// error lines show the fields of an error value: `Kind("text")`.
//
// Guaranteed: double quotes around the text; backslash, double quote, tab,
// carriage return, line feed and NUL escaped as \\ \" \t \r \n \0, the other
// control characters (U+0000..U+001F, U+007F, U+0080..U+009F) as \u{hex};
// everything else unchanged. A text longer than the limit is cut at the last
// whole UTF-8 sequence within it and marked with "…" and its whole length,
// so an error text or a log line that shows outside input stays small and one
// line: `"abc…" (52428800 bytes)`. Any thread.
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
// prefix of whole UTF-8 sequences within `max_bytes` followed by "…" and its
// length: "abc… (52428800 bytes)".
std::string shortened(std::string_view text, std::size_t max_bytes);

// An outside text (a name, path or URL that a page or a peer sent) as an
// error text or a log line shows it without quotes: shortened to `max_bytes`,
// its control characters escaped as the debug form escapes them and every
// other character as sent (a backslash too), so it can neither forge a line
// nor make the text that quotes it large, and an ordinary text reads as the
// page sent it.
std::string shown_text(std::string_view text, std::size_t max_bytes = kQuotedValueLimit);

// `kind(field, field, …)` with each field in its debug form.
std::string debug_form(std::string_view kind, std::initializer_list<std::string_view> fields);

}  // namespace tavro::base
