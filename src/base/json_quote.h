// JSON string quoting: the one writer of a text as a JSON string, used by the
// JSON writer, the shell's replies and events, the bridge and the logs.
//
// Guaranteed: the output is always a valid JSON string. Quote and backslash
// are escaped with a backslash, control characters below 0x20 as \b \t \n \f
// \r or \u00xx (lower-case hex), every other character as its UTF-8 bytes;
// each maximal ill-formed UTF-8 subpart becomes one U+FFFD. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace tavro::base {

void append_json_quoted(std::string& out, std::string_view text);

inline std::string json_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_quoted(out, text);
  return out;
}

}  // namespace tavro::base
