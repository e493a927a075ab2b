#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavro::json {

// A fault met while reading JSON text: the reason and the point at which it was
// found. `line` is 1 plus the line feeds before the point; `column` counts the bytes
// between the last line feed before the point (or the start) and the point, so a
// fault at the first byte of a line has column 1 and one at the end of an empty
// text has column 0.
struct TextError {
  std::string reason;
  std::size_t line = 0;
  std::size_t column = 0;

  // The one-line text callers show: "<reason> at line <line> column <column>".
  std::string message() const;

  friend bool operator==(const TextError&, const TextError&) = default;
};

// Builds the error for a fault at the byte with index `at` of `text` (the byte
// itself counts towards the column); `at == text.size()` names the end of the text.
TextError text_error_at(std::string_view text, std::size_t at, std::string reason);

}  // namespace tavro::json
