#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "json/enumeration.h"
#include "json/kinds.h"
#include "json/record.h"
#include "json/text_reader.h"
#include "json/text_source.h"
#include "json/value.h"
#include "json/value_source.h"
#include "json/writer.h"

// The three ways a typed value crosses JSON: value reading, text reading, writing.
namespace tavro::json {

// Value reading: reads `value` as T by T's kind. The reason carries no position.
template <class T, class K = Kind<T>>
std::expected<T, std::string> read_as(const Value& value) {
  ValueSource source(value);
  return K::read(source);
}

// Text reading: reads the one JSON value of `text` as T by T's kind, then requires
// that only whitespace follows ("trailing characters" otherwise). Arrays and objects
// entered to fill fields nest at most 128 deep. The error carries its position.
template <class T, class K = Kind<T>>
std::expected<T, TextError> parse_as(std::string_view text) {
  TextReader reader(text);
  TextSource source(reader);
  auto value = K::read(source);
  if (!value) return value;
  if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
  return value;
}

// The JSON text of `value` by T's kind.
template <class T, class K = Kind<T>>
std::string write_as(const T& value, Writer::Layout layout = Writer::Layout::compact) {
  Writer writer(layout);
  K::write(writer, value);
  return writer.take();
}

}  // namespace tavro::json
