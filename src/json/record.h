#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json/kinds.h"
#include "json/reasons.h"

// Records declared as tables. A record type T gets its JSON form from
//
//   template <> struct json::RecordSchema<T> {
//     static constexpr std::string_view name = "WindowConfig";   // as reasons show it
//     static constexpr auto fields = std::tuple{
//         json::required_field("label", &T::label),
//         json::defaulted_field("width", &T::width),       // default: T{}'s member value
//         json::optional_field("owner_label", &T::owner_label),
//         json::required_field("version", &T::version).with_alias("name"),
//     };
//   };
//
// Fields are in declaration order (the array form's positions and the order in which
// records are written). Each field's kind is Kind<member type> unless one is given
// (`required_field<UrlKind>(...)`; for optional fields, the kind inside the optional).
// A record must be default-constructible; its default member values are the
// defaults of its defaulted fields.
namespace tavro::json {

template <class T>
struct RecordSchema;

template <class T>
concept Record = requires {
  { RecordSchema<T>::name } -> std::convertible_to<std::string_view>;
  RecordSchema<T>::fields;
};

enum class Presence : std::uint8_t {
  required,   // absence is "missing field"
  optional,   // absence gives none
  defaulted,  // absence gives the default; a short array form may end before it
};

template <class R, class K, Presence P>
struct Field {
  using record_type = R;
  using kind = K;
  static constexpr Presence presence = P;

  std::string_view key;
  typename K::value_type R::*member;
  std::string_view alias{};

  // The same field, also matched under `other_key`; reasons still name `key`.
  constexpr Field with_alias(std::string_view other_key) const {
    Field field = *this;
    field.alias = other_key;
    return field;
  }
  constexpr bool matches(std::string_view name) const {
    return name == key || (!alias.empty() && name == alias);
  }
};

template <class K = void, class R, class M>
constexpr auto required_field(std::string_view key, M R::*member) {
  using Chosen = std::conditional_t<std::is_void_v<K>, Kind<M>, K>;
  return Field<R, Chosen, Presence::required>{key, member};
}

template <class K = void, class R, class M>
constexpr auto optional_field(std::string_view key, std::optional<M> R::*member) {
  using Chosen = std::conditional_t<std::is_void_v<K>, Kind<std::optional<M>>, Optional<K>>;
  return Field<R, Chosen, Presence::optional>{key, member};
}

template <class K = void, class R, class M>
constexpr auto defaulted_field(std::string_view key, M R::*member) {
  using Chosen = std::conditional_t<std::is_void_v<K>, Kind<M>, K>;
  return Field<R, Chosen, Presence::defaulted>{key, member};
}

namespace record_detail {

template <class T>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(RecordSchema<T>::fields)>>;

// Calls f(field, index) for each field in declaration order while f returns true.
template <class T, class F>
constexpr void each_field(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)(f(std::get<I>(RecordSchema<T>::fields), I) && ...);
  }(std::make_index_sequence<field_count<T>>{});
}

// Calls f(field) for the field at `index`.
template <class T, class F>
constexpr void at_field(std::size_t index, F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((I == index ? (f(std::get<I>(RecordSchema<T>::fields)), true) : false) || ...);
  }(std::make_index_sequence<field_count<T>>{});
}

template <class T>
std::optional<std::size_t> field_index(std::string_view name) {
  std::optional<std::size_t> found;
  each_field<T>([&](const auto& field, std::size_t i) {
    if (field.matches(name)) found = i;
    return !found;
  });
  return found;
}

template <class T>
std::string_view main_key(std::size_t index) {
  std::string_view key;
  at_field<T>(index, [&](const auto& field) { key = field.key; });
  return key;
}

// Reads one field's value from `source` into the record; a fault is returned.
template <class T, class Source>
std::optional<typename Source::Error> read_field(T& record, std::size_t index, Source& source) {
  std::optional<typename Source::Error> fault;
  at_field<T>(index, [&](const auto& field) {
    using K = typename std::remove_cvref_t<decltype(field)>::kind;
    auto value = K::read(source);
    if (value) {
      record.*(field.member) = std::move(*value);
    } else {
      fault = std::move(value.error());
    }
  });
  return fault;
}

template <class T, class Source>
std::expected<T, typename Source::Error> read_object_form(Source& source) {
  auto members = source.members();
  if (!members) return std::unexpected(std::move(members.error()));
  T record{};
  std::array<bool, field_count<T>> seen{};
  while (true) {
    auto key = members->next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    const std::optional<std::size_t> index = field_index<T>(**key);
    if (!index) {
      // Keys the record does not know are passed over, whatever they hold.
      if (auto skipped = members->skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
      continue;
    }
    if (seen[*index]) return std::unexpected(source.fail(duplicate_field(main_key<T>(*index))));
    seen[*index] = true;
    auto value = members->value();
    if (!value) return std::unexpected(std::move(value.error()));
    if (auto fault = read_field(record, *index, *value)) return std::unexpected(std::move(*fault));
  }
  std::optional<typename Source::Error> fault;
  each_field<T>([&](const auto& field, std::size_t i) {
    if (!seen[i] && field.presence == Presence::required) fault = source.fail(missing_field(field.key));
    return !fault;
  });
  if (fault) return std::unexpected(std::move(*fault));
  return record;
}

template <class T, class Source>
std::expected<T, typename Source::Error> read_array_form(Source& source) {
  auto elements = source.elements();
  if (!elements) return std::unexpected(std::move(elements.error()));
  T record{};
  std::optional<typename Source::Error> fault;
  bool ended = false;
  each_field<T>([&](const auto& field, std::size_t i) {
    if (!ended) {
      auto element = elements->next();
      if (!element) {
        fault = std::move(element.error());
        return false;
      }
      if (*element) {
        fault = read_field(record, i, **element);
        return !fault;
      }
      ended = true;
    }
    // The array ended before this position: only a defaulted field may be left out.
    if (field.presence != Presence::defaulted) {
      fault = source.fail(invalid_length(i, struct_length_text(RecordSchema<T>::name, field_count<T>)));
    }
    return !fault;
  });
  if (fault) return std::unexpected(std::move(*fault));
  if (!ended) {
    if (auto end = elements->end_exact(); !end) return std::unexpected(std::move(end.error()));
  }
  return record;
}

}  // namespace record_detail

// A record is read from an object (members by key; unknown keys passed over; the
// first faulty value, then the first missing required field in declaration order, is
// the reason) or from an array (fields by position); any other value is the wrong
// type ("struct <name>"). Written as an object holding every field in declaration
// order.
template <Record T>
struct Kind<T> {
  using value_type = T;
  static std::string expected() { return struct_text(RecordSchema<T>::name); }

  template <class Source>
  static std::expected<T, typename Source::Error> read(Source& source) {
    switch (source.token()) {
      case Token::object: return record_detail::read_object_form<T>(source);
      case Token::array: return record_detail::read_array_form<T>(source);
      default: return std::unexpected(mismatch(source, expected()));
    }
  }

  static void write(Writer& writer, const T& record) {
    writer.begin_object();
    record_detail::each_field<T>([&](const auto& field, std::size_t) {
      using K = typename std::remove_cvref_t<decltype(field)>::kind;
      writer.key(field.key);
      K::write(writer, record.*(field.member));
      return true;
    });
    writer.end_object();
  }
};

}  // namespace tavro::json
