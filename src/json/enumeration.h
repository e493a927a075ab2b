#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/kinds.h"
#include "json/reasons.h"

namespace tavro::json {

// Declares the JSON names of an enumeration whose variants carry no value:
//   template <> struct json::EnumNames<Color> {
//     static constexpr std::array<std::string_view, 2> names{"red", "green"};
//   };
// The names are in declaration order and name the values 0, 1, 2, ... of the enum.
template <class E>
struct EnumNames;

template <class E>
concept Enumeration = std::is_enum_v<E> && requires { EnumNames<E>::names; };

// The variant named exactly (case included) by `name`, or the unknown-variant reason
// listing every name.
template <Enumeration E>
std::expected<E, std::string> enum_from_name(std::string_view name) {
  constexpr auto& names = EnumNames<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::unexpected(unknown_variant(name, std::span<const std::string_view>(names)));
}

// The JSON name of a variant (the value must be one of the declared variants).
template <Enumeration E>
constexpr std::string_view enum_name(E value) {
  return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// An enumeration is read from a text naming a variant, or from an object with one
// member whose key names the variant and whose value is null; anything else,
// null included, is the wrong type ("string or map"). Written as its name.
template <Enumeration E>
struct Kind<E> {
  using value_type = E;
  static std::string expected() { return "string or map"; }

  template <class Source>
  static std::expected<E, typename Source::Error> read(Source& source) {
    switch (source.token()) {
      case Token::string: {
        auto name = source.take_string();
        if (!name) return std::unexpected(std::move(name.error()));
        return named(source, *name);
      }
      case Token::object: return read_single_member(source);
      default: return std::unexpected(mismatch(source, "string or map"));
    }
  }

  static void write(Writer& writer, E value) { writer.string(enum_name(value)); }

 private:
  template <class Source>
  static std::expected<E, typename Source::Error> named(Source& source, std::string_view name) {
    auto variant = enum_from_name<E>(name);
    if (!variant) return std::unexpected(source.fail(std::move(variant.error())));
    return *variant;
  }

  template <class Source>
  static typename Source::Error not_single(Source& source) {
    return source.fail(invalid_value("map", "map with a single key"));
  }

  template <class Source>
  static std::expected<E, typename Source::Error> read_single_member(Source& source) {
    if (auto count = source.member_count(); count && *count != 1) return std::unexpected(not_single(source));
    auto members = source.members();
    if (!members) return std::unexpected(std::move(members.error()));
    auto key = members->next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) return std::unexpected(not_single(source));
    auto variant = named(source, **key);
    if (!variant) return variant;
    auto value = members->value();
    if (!value) return std::unexpected(std::move(value.error()));
    if (value->token() != Token::null) return std::unexpected(mismatch(*value, "unit"));
    if (auto ok = value->take_null(); !ok) return std::unexpected(std::move(ok.error()));
    auto after = members->next_key();
    if (!after) return std::unexpected(std::move(after.error()));
    if (*after) return std::unexpected(not_single(source));
    return variant;
  }
};

}  // namespace tavro::json
