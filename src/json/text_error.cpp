/*
 * Finds line and column by searching the text once a fault exists, so the reader tracks nothing
 * but a byte index.
 */
#include "json/text_error.h"

#include <algorithm>

#include "json/number.h"

namespace tavro::json {

std::string TextError::message() const {
  std::string out = reason;
  out += " at line ";
  append_decimal(out, static_cast<std::uint64_t>(line));
  out += " column ";
  append_decimal(out, static_cast<std::uint64_t>(column));
  return out;
}

TextError text_error_at(std::string_view text, std::size_t at, std::string reason) {
  // The point lies just after the faulty byte, capped at the end of the text.
  const std::size_t point = std::min(text.size(), at + 1);
  const std::string_view before = text.substr(0, point);
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  const auto feeds = static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  return TextError{std::move(reason), feeds + 1, point - line_start};
}

}  // namespace tavro::json
