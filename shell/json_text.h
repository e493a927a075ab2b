// The few JSON texts the shell writes itself (reply envelopes, log and test
// payloads). Records have their own writer; this is only string quoting.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// `text` as a JSON string literal, quotes included. Control characters and
// the two line separators U+2028/U+2029 are escaped; bytes are otherwise kept,
// so the result is valid UTF-8 exactly when the input is.
std::string json_quote(std::string_view text);

}  // namespace shell
