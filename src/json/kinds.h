#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/reasons.h"
#include "json/token.h"
#include "json/value.h"
#include "json/writer.h"

// The value kinds that record fields use. A kind K offers:
//   using value_type;                      the C++ type it fills
//   static std::string expected();         the "expected" part of its reasons
//   static std::expected<value_type, Source::Error> read(Source&);
//   static void write(Writer&, const value_type&);   (where it is written)
// for both sources (ValueSource, TextSource). Kind<T> picks the kind of a C++ type;
// kinds of their own (a date, a URL) are plain structs with the same members.
// No kind converts between JSON types: no digits read as a number, no number as a
// flag, nothing trimmed or changed in case.
namespace tavro::json {

template <class T>
struct Kind;

// The reason for a value of the wrong JSON type, or the source's own fault when the
// value cannot even be read (text reading).
template <class Source>
typename Source::Error mismatch(Source& source, std::string_view expected) {
  auto shown = source.describe();
  if (!shown) return std::move(shown.error());
  return source.fail(invalid_type(*shown, expected));
}

template <>
struct Kind<std::string> {
  using value_type = std::string;
  static std::string expected() { return "a string"; }
  template <class Source>
  static std::expected<std::string, typename Source::Error> read(Source& source) {
    if (source.token() != Token::string) return std::unexpected(mismatch(source, "a string"));
    auto text = source.take_string();
    if (!text) return std::unexpected(std::move(text.error()));
    return std::string(*text);
  }
  static void write(Writer& writer, const std::string& value) { writer.string(value); }
};

template <>
struct Kind<bool> {
  using value_type = bool;
  static std::string expected() { return "a boolean"; }
  template <class Source>
  static std::expected<bool, typename Source::Error> read(Source& source) {
    if (source.token() != Token::boolean) return std::unexpected(mismatch(source, "a boolean"));
    return source.take_bool();
  }
  static void write(Writer& writer, bool value) { writer.boolean(value); }
};

// "i32", "u16", ... as reasons name the integer widths.
template <std::integral I>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

// Integers take either integer kind within the width; a floating-point number is
// the wrong type, an integer outside the width the wrong value.
template <class I>
  requires std::integral<I> && (!std::same_as<I, bool>) && (sizeof(I) <= 8)
struct Kind<I> {
  using value_type = I;
  static std::string expected() { return std::string(integer_name<I>()); }
  template <class Source>
  static std::expected<I, typename Source::Error> read(Source& source) {
    constexpr std::string_view name = integer_name<I>();
    if (source.token() != Token::number) return std::unexpected(mismatch(source, name));
    auto number = source.take_number();
    if (!number) return std::unexpected(std::move(number.error()));
    const Number n = *number;
    switch (n.kind()) {
      case Number::Kind::floating_point: return std::unexpected(source.fail(invalid_type(shown_number(n), name)));
      case Number::Kind::unsigned_integer:
        if (n.as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) break;
        return static_cast<I>(n.as_unsigned());
      case Number::Kind::signed_integer:
        if constexpr (std::is_signed_v<I>) {
          if (n.as_signed() >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
            return static_cast<I>(n.as_signed());
          }
        }
        break;
    }
    return std::unexpected(source.fail(invalid_value(shown_number(n), name)));
  }
  static void write(Writer& writer, I value) { writer.integer(value); }
};

// Rounds a double to the nearest float; magnitudes beyond the float range become an
// infinity of the same sign, as rounding to nearest demands.
inline float narrow_to_float(double value) {
  constexpr double overflow_from = 0x1.ffffffp127;  // halfway between FLT_MAX and 2^128
  constexpr float largest = std::numeric_limits<float>::max();
  constexpr float infinity = std::numeric_limits<float>::infinity();
  const double magnitude = std::fabs(value);
  if (magnitude >= overflow_from) return value > 0 ? infinity : -infinity;
  if (magnitude > largest) return value > 0 ? largest : -largest;
  return static_cast<float>(value);
}

// f32 and f64 take a number of any kind; integers are converted straight to the
// width, to the nearest value it holds.
template <std::floating_point F>
  requires(std::same_as<F, float> || std::same_as<F, double>)
struct Kind<F> {
  using value_type = F;
  static constexpr std::string_view name = std::same_as<F, float> ? "f32" : "f64";
  static std::string expected() { return std::string(name); }
  template <class Source>
  static std::expected<F, typename Source::Error> read(Source& source) {
    if (source.token() != Token::number) return std::unexpected(mismatch(source, name));
    auto number = source.take_number();
    if (!number) return std::unexpected(std::move(number.error()));
    switch (number->kind()) {
      case Number::Kind::unsigned_integer: return static_cast<F>(number->as_unsigned());
      case Number::Kind::signed_integer: return static_cast<F>(number->as_signed());
      case Number::Kind::floating_point: break;
    }
    if constexpr (std::same_as<F, float>) {
      return narrow_to_float(number->as_double());
    } else {
      return number->as_double();
    }
  }
  static void write(Writer& writer, F value) { writer.number(value); }
};

// Optional X: null gives none; any other value is read as X. Written as null or X.
template <class K>
struct Optional {
  using value_type = std::optional<typename K::value_type>;
  static std::string expected() { return K::expected(); }
  template <class Source>
  static std::expected<value_type, typename Source::Error> read(Source& source) {
    if (source.token() == Token::null) {
      if (auto ok = source.take_null(); !ok) return std::unexpected(std::move(ok.error()));
      return value_type{};
    }
    auto inner = K::read(source);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return value_type(std::move(*inner));
  }
  static void write(Writer& writer, const value_type& value) {
    if (value) {
      K::write(writer, *value);
    } else {
      writer.null();
    }
  }
};

// List of X: a JSON array, each element read as X in order; the first faulty element
// ends the reading.
template <class K>
struct ListOf {
  using value_type = std::vector<typename K::value_type>;
  static std::string expected() { return "a sequence"; }
  template <class Source>
  static std::expected<value_type, typename Source::Error> read(Source& source) {
    if (source.token() != Token::array) return std::unexpected(mismatch(source, "a sequence"));
    auto elements = source.elements();
    if (!elements) return std::unexpected(std::move(elements.error()));
    value_type list;
    while (true) {
      auto element = elements->next();
      if (!element) return std::unexpected(std::move(element.error()));
      if (!*element) return list;
      auto item = K::read(**element);
      if (!item) return std::unexpected(std::move(item.error()));
      list.push_back(std::move(*item));
    }
  }
  static void write(Writer& writer, const value_type& list) {
    writer.begin_array();
    for (const auto& item : list) K::write(writer, item);
    writer.end_array();
  }
};

// Map from text to X: a JSON object, each member's value read as X; of repeated keys
// (text reading) the last one stays.
template <class K, class M = std::unordered_map<std::string, typename K::value_type>>
struct MapOf {
  using value_type = M;
  static std::string expected() { return "a map"; }
  template <class Source>
  static std::expected<value_type, typename Source::Error> read(Source& source) {
    if (source.token() != Token::object) return std::unexpected(mismatch(source, "a map"));
    auto members = source.members();
    if (!members) return std::unexpected(std::move(members.error()));
    value_type map;
    while (true) {
      auto key = members->next_key();
      if (!key) return std::unexpected(std::move(key.error()));
      if (!*key) return map;
      std::string name(**key);
      auto value = members->value();
      if (!value) return std::unexpected(std::move(value.error()));
      auto item = K::read(*value);
      if (!item) return std::unexpected(std::move(item.error()));
      map.insert_or_assign(std::move(name), std::move(*item));
    }
  }
  static void write(Writer& writer, const value_type& map) {
    writer.begin_object();
    for (const auto& [name, item] : map) {
      writer.key(name);
      K::write(writer, item);
    }
    writer.end_object();
  }
};

template <class T>
struct Kind<std::optional<T>> : Optional<Kind<T>> {};
template <class T>
struct Kind<std::vector<T>> : ListOf<Kind<T>> {};
template <class T>
struct Kind<std::unordered_map<std::string, T>> : MapOf<Kind<T>, std::unordered_map<std::string, T>> {};
template <class T>
struct Kind<std::map<std::string, T>> : MapOf<Kind<T>, std::map<std::string, T>> {};

// Any JSON value, taken whole and unchanged (null included).
template <>
struct Kind<Value> {
  using value_type = Value;
  static std::string expected() { return "any valid JSON value"; }
  template <class Source>
  static std::expected<Value, typename Source::Error> read(Source& source) {
    return source.take_value();
  }
  static void write(Writer& writer, const Value& value) { writer.value(value); }
};

// Written only: counters wider than 64 bits.
template <>
struct Kind<unsigned __int128> {
  using value_type = unsigned __int128;
  static void write(Writer& writer, unsigned __int128 value) { writer.integer(value); }
};

}  // namespace tavro::json
