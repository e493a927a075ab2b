// Domain to ASCII as the URL Standard asks for it (beStrict false): an ASCII
// domain with no "xn--" label is only lower-cased; any other goes through
// ICU's UTS #46 processing, non-transitional, with the Bidi and joiner
// checks and without the hyphen, STD3 and DNS length rules.
// Threads: any; the ICU processor is made once and is immutable.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "url/parse_error.h"

namespace tavro::url {

// `domain` is UTF-8 (ill-formed bytes count as U+FFFD). Reasons:
// invalid_international_domain when UTS #46 reports an error, empty_host
// when the result is empty.
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain);

}  // namespace tavro::url
