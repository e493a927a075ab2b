#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/number.h"

namespace tavro::json {

class Value;
struct Member;

using Array = std::vector<Value>;

// A JSON object as value reading sees it: each key once, in ascending byte order of
// the UTF-8 key texts ("Z" before "a", "install-mode" before "installMode").
class Object {
 public:
  using const_iterator = std::vector<Member>::const_iterator;

  Object() = default;
  // Takes members in any order; of repeated keys the last one given stays.
  static Object from_members(std::vector<Member> members);

  // The member's value, or nullptr when the key is absent.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Sets the key's value, adding the key in its sorted place when new.
  void insert_or_assign(std::string key, Value value);

  std::size_t size() const noexcept;
  bool empty() const noexcept;
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;

  friend bool operator==(const Object&, const Object&);

 private:
  std::vector<Member> members_;
};

// One parsed JSON value: null, flag, number (with its kind), text, array or object.
class Value {
 public:
  enum class Type : std::uint8_t { null, boolean, number, string, array, object };

  // Defined below, once Member is complete.
  Value() noexcept;
  Value(std::nullptr_t) noexcept;
  Value(bool b) noexcept;
  Value(Number n) noexcept;
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  Value(I i) noexcept;
  Value(double d) noexcept;
  Value(std::string s) noexcept;
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a) noexcept;
  Value(Object o) noexcept;

  Type type() const noexcept { return static_cast<Type>(data_.index()); }
  bool is_null() const noexcept { return type() == Type::null; }
  bool is_bool() const noexcept { return type() == Type::boolean; }
  bool is_number() const noexcept { return type() == Type::number; }
  bool is_string() const noexcept { return type() == Type::string; }
  bool is_array() const noexcept { return type() == Type::array; }
  bool is_object() const noexcept { return type() == Type::object; }

  // Each accessor requires the matching type (std::bad_variant_access otherwise).
  bool as_bool() const { return std::get<bool>(data_); }
  const Number& as_number() const { return std::get<Number>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // The member under `key` when this is an object holding it; nullptr otherwise.
  const Value* find(std::string_view key) const {
    return is_object() ? as_object().find(key) : nullptr;
  }

  // Same type and equal content; numbers compare by kind and value.
  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

struct Member {
  std::string key;
  Value value;

  friend bool operator==(const Member&, const Member&) = default;
};

inline Value::Value() noexcept = default;
inline Value::Value(std::nullptr_t) noexcept {}
inline Value::Value(bool b) noexcept : data_(b) {}
inline Value::Value(Number n) noexcept : data_(n) {}
template <std::integral I>
  requires(!std::same_as<I, bool>)
inline Value::Value(I i) noexcept
    : data_(std::is_signed_v<I> ? Number::from_signed(static_cast<std::int64_t>(i))
                                : Number::from_unsigned(static_cast<std::uint64_t>(i))) {}
inline Value::Value(double d) noexcept : data_(Number::from_double(d)) {}
inline Value::Value(std::string s) noexcept : data_(std::move(s)) {}
inline Value::Value(std::string_view s) : data_(std::string(s)) {}
inline Value::Value(const char* s) : data_(std::string(s)) {}
inline Value::Value(Array a) noexcept : data_(std::move(a)) {}
inline Value::Value(Object o) noexcept : data_(std::move(o)) {}

inline std::size_t Object::size() const noexcept { return members_.size(); }
inline bool Object::empty() const noexcept { return members_.empty(); }
inline Object::const_iterator Object::begin() const noexcept { return members_.begin(); }
inline Object::const_iterator Object::end() const noexcept { return members_.end(); }
inline bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

}  // namespace tavro::json
