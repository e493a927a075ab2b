#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/compact_string.h"
#include "json/number.h"

// JSON values in a compact layout: a Value is 16 bytes, a Member 32; texts of up to
// 15 bytes sit inside the value, and each array, object and longer text is one block
// of its own. A document read from text keeps its blocks in an arena that its root
// owns (value_arena.h).
//
// Guaranteed: value semantics for every part: a copy owns its own blocks, and a
// moved or copied child never points into its former parent or its document.
// Not guaranteed: that a move out of a document is cheap (it copies the child), nor
// that pointers into a container survive a change of it.
// Thread rule: as the standard containers (one writer, or any number of readers).
namespace tavro::json {

class Value;
struct Member;

namespace detail {

class ArenaBuilder;

// The block behind an array or object: its counts, then the items. A block in a
// parsed document's arena is exactly full; its capacity field holds `arena_bit`
// and the address of the document's first arena chunk instead.
struct BlockHeader {
  static constexpr std::size_t arena_bit = std::size_t{1} << 63;

  std::size_t size;
  std::size_t capacity;

  bool in_arena() const noexcept { return (capacity & arena_bit) != 0; }
  std::size_t room() const noexcept { return in_arena() ? size : capacity; }
};

inline bool in_arena(const BlockHeader* block) noexcept { return block != nullptr && block->in_arena(); }
// Notes that a document's arena blocks may now hold blocks of their own, which its
// release must then look for.
void mark_changed(const BlockHeader* block) noexcept;

}  // namespace detail

// A JSON array: a growable sequence of values in one block, like std::vector<Value>.
// Guaranteed: begin()..end() are contiguous; growing moves the elements (a Value
// holds no pointer to itself, so a move keeps every child block where it is);
// moving an array that lies in a parsed document copies it, so the moved-to array
// owns all it holds.
class Array {
 public:
  using value_type = Value;
  using iterator = Value*;
  using const_iterator = const Value*;
  using size_type = std::size_t;

  Array() noexcept = default;
  Array(std::initializer_list<Value> values);
  template <class It>
    requires(!std::integral<It>)
  Array(It first, It last);
  explicit Array(const std::vector<Value>& values) : Array(values.begin(), values.end()) {}
  Array(const Array& other);
  Array(Array&& other) noexcept;
  Array& operator=(const Array& other);
  Array& operator=(Array&& other) noexcept;
  ~Array();

  std::size_t size() const noexcept { return block_ ? block_->size : 0; }
  std::size_t capacity() const noexcept { return block_ ? block_->room() : 0; }
  bool empty() const noexcept { return size() == 0; }
  Value* data() noexcept;
  const Value* data() const noexcept;
  iterator begin() noexcept;
  iterator end() noexcept;
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  Value& operator[](std::size_t i) noexcept;
  const Value& operator[](std::size_t i) const noexcept;
  // Throws std::out_of_range past the end.
  Value& at(std::size_t i);
  const Value& at(std::size_t i) const;
  Value& front() noexcept;
  Value& back() noexcept;
  const Value& front() const noexcept;
  const Value& back() const noexcept;

  void reserve(std::size_t capacity);
  void push_back(const Value& value);
  void push_back(Value&& value);
  template <class... Args>
  Value& emplace_back(Args&&... args);
  void pop_back() noexcept;
  void clear() noexcept;

  friend bool operator==(const Array& a, const Array& b);

 private:
  friend class detail::ArenaBuilder;
  friend class Value;
  void grow(std::size_t wanted);

  detail::BlockHeader* block_ = nullptr;
};

// A JSON object as value reading sees it: each key once, in ascending byte order of
// the UTF-8 key texts ("Z" before "a", "install-mode" before "installMode"). Its
// members sit in one block; moving an object that lies in a parsed document copies
// it, as for arrays.
class Object {
 public:
  using const_iterator = const Member*;

  Object() noexcept = default;
  Object(const Object& other);
  Object(Object&& other) noexcept;
  Object& operator=(const Object& other);
  Object& operator=(Object&& other) noexcept;
  ~Object();

  // Takes members in any order; of repeated keys the last one given stays.
  static Object from_members(std::vector<Member> members);

  // The member's value, or nullptr when the key is absent.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Sets the key's value, adding the key in its sorted place when new.
  void insert_or_assign(std::string_view key, Value value);

  std::size_t size() const noexcept { return block_ ? block_->size : 0; }
  bool empty() const noexcept { return size() == 0; }
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;

  friend bool operator==(const Object& a, const Object& b);

 private:
  friend class detail::ArenaBuilder;
  friend class Value;
  Member* data() const noexcept;
  std::size_t capacity() const noexcept { return block_ ? block_->room() : 0; }
  // Moves members[order[i]] for i < count into a new object of exactly that
  // capacity; the order gives strictly ascending keys (member_order's answer).
  static Object take_ordered(Member* members, const std::uint32_t* order, std::size_t count);

  detail::BlockHeader* block_ = nullptr;
};

// One parsed JSON value: null, flag, number (with its kind), text, array or object.
class Value {
 public:
  enum class Type : std::uint8_t { null, boolean, number, string, array, object };

  Value() noexcept { set_tag(tag_null); }
  Value(std::nullptr_t) noexcept : Value() {}
  Value(bool b) noexcept { set_scalar(tag_boolean, b ? 1 : 0); }
  Value(Number n) noexcept;
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  Value(I i) noexcept
      : Value(std::is_signed_v<I> ? Number::from_signed(static_cast<std::int64_t>(i))
                                  : Number::from_unsigned(static_cast<std::uint64_t>(i))) {}
  Value(double d) noexcept : Value(Number::from_double(d)) {}
  Value(CompactString s) noexcept { new (bytes_) CompactString(std::move(s)); }
  Value(std::string_view s) { new (bytes_) CompactString(s); }
  Value(const std::string& s) : Value(std::string_view(s)) {}
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(Array a) noexcept {
    new (bytes_) Array(std::move(a));
    set_tag(tag_array);
  }
  Value(Object o) noexcept {
    new (bytes_) Object(std::move(o));
    set_tag(tag_object);
  }

  Value(const Value& other);
  // A Value's parts hold no pointer to themselves, so a Value moves as its bytes;
  // the source is left null. A value inside a parsed document (not the document
  // itself) is copied instead: the moved-to value owns all it holds, and the
  // document is unchanged. Out of memory there ends the program.
  Value(Value&& other) noexcept {
    if (other.borrowed()) {
      copy_from(other);
      return;
    }
    set_words(other.word(0), other.word(1));
    other.set_tag(tag_null);
  }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept {
    if (other.borrowed()) return *this = Value(other);
    if (this != &other) {
      // Taken before the old content goes, as `other` may live inside it.
      const std::uint64_t first = other.word(0);
      const std::uint64_t second = other.word(1);
      other.set_tag(tag_null);
      release();
      set_words(first, second);
    }
    return *this;
  }
  ~Value() { release(); }

  Type type() const noexcept {
    const std::uint8_t t = tag();
    if (t < CompactString::first_free_tag) return Type::string;
    return types[t - CompactString::first_free_tag];
  }
  bool is_null() const noexcept { return tag() == tag_null; }
  bool is_bool() const noexcept { return tag() == tag_boolean; }
  bool is_number() const noexcept { return type() == Type::number; }
  bool is_string() const noexcept { return tag() < CompactString::first_free_tag; }
  bool is_array() const noexcept { return tag() == tag_array; }
  bool is_object() const noexcept { return tag() == tag_object; }

  // Each accessor requires the matching type (std::bad_variant_access otherwise).
  bool as_bool() const {
    check(is_bool());
    return scalar() != 0;
  }
  Number as_number() const;
  std::string_view as_string() const {
    check(is_string());
    return text().view();
  }
  // The string's own text (for writers that use its layout).
  const CompactString& as_text() const {
    check(is_string());
    return text();
  }
  const Array& as_array() const {
    check(is_array());
    return *std::launder(reinterpret_cast<const Array*>(bytes_));
  }
  const Object& as_object() const {
    check(is_object());
    return *std::launder(reinterpret_cast<const Object*>(bytes_));
  }
  // Changing a parsed document through these makes its release look through it.
  Array& as_array() {
    check(is_array());
    Array& array = *std::launder(reinterpret_cast<Array*>(bytes_));
    if (detail::in_arena(array.block_)) detail::mark_changed(array.block_);
    return array;
  }
  Object& as_object() {
    check(is_object());
    Object& object = *std::launder(reinterpret_cast<Object*>(bytes_));
    if (detail::in_arena(object.block_)) detail::mark_changed(object.block_);
    return object;
  }

  // The member under `key` when this is an object holding it; nullptr otherwise.
  const Value* find(std::string_view key) const { return is_object() ? as_object().find(key) : nullptr; }

  // Same type and equal content; numbers compare by kind and value.
  friend bool operator==(const Value& a, const Value& b);

 private:
  // The last byte tells the type: below CompactString::first_free_tag it is the
  // text's own (short length or long mark); the other types take the values from
  // there on. Scalars keep their 8 bytes at the front.
  static constexpr std::uint8_t tag_null = CompactString::first_free_tag;
  static constexpr std::uint8_t tag_boolean = tag_null + 1;
  static constexpr std::uint8_t tag_unsigned = tag_null + 2;
  static constexpr std::uint8_t tag_signed = tag_null + 3;
  static constexpr std::uint8_t tag_double = tag_null + 4;
  static constexpr std::uint8_t tag_array = tag_null + 5;
  static constexpr std::uint8_t tag_object = tag_null + 6;
  static constexpr Type types[] = {Type::null,   Type::boolean, Type::number, Type::number,
                                   Type::number, Type::array,   Type::object};
  static_assert(CompactString::tag_byte == 15);
  // A parsed document: its array or object lies in an arena that this value owns,
  // whose first chunk's address is in the low bits of the type's word.
  static constexpr std::uint64_t document_bit = std::uint64_t{1} << 55;
  static constexpr std::uint64_t arena_address_mask = (std::uint64_t{1} << 48) - 1;

  friend class detail::ArenaBuilder;

  std::uint8_t tag() const noexcept { return bytes_[15]; }
  // The bytes move as two words, each written whole: a copy then reads back what
  // one store wrote, which the processor forwards without a stall.
  std::uint64_t word(std::size_t i) const noexcept {
    std::uint64_t w;
    std::memcpy(&w, bytes_ + 8 * i, sizeof w);
    return detail::in_register(w);
  }
  void set_word(std::size_t i, std::uint64_t w) noexcept { std::memcpy(bytes_ + 8 * i, &w, sizeof w); }
  void set_words(std::uint64_t first, std::uint64_t second) noexcept {
    set_word(0, first);
    set_word(1, second);
  }
  // The type's word: the tag and zeros (the other types keep nothing there).
  void set_tag(std::uint8_t t) noexcept { set_word(1, std::uint64_t{t} << 56); }
  std::uint64_t scalar() const noexcept { return word(0); }
  void set_scalar(std::uint8_t t, std::uint64_t v) noexcept { set_words(v, std::uint64_t{t} << 56); }
  const CompactString& text() const noexcept { return *std::launder(reinterpret_cast<const CompactString*>(bytes_)); }
  // Only long texts, arrays and objects own a block.
  void release() noexcept {
    const std::uint8_t t = tag();
    if (t == CompactString::long_tag || t >= tag_array) release_block();
  }
  void release_block() noexcept;
  // A value whose block lies in a document's arena that it does not own.
  bool borrowed() const noexcept {
    const std::uint8_t t = tag();
    if (t == CompactString::long_tag) return text().in_arena();
    if (t < tag_array) return false;
    return (word(1) & document_bit) == 0 && detail::in_arena(reinterpret_cast<const detail::BlockHeader*>(word(0)));
  }
  void copy_from(const Value& other);
  static void check(bool matches) {
    if (!matches) throw std::bad_variant_access();
  }

  alignas(8) unsigned char bytes_[16];
};

struct Member {
  CompactString key;
  Value value;

  friend bool operator==(const Member&, const Member&) = default;
};

static_assert(sizeof(Value) == 16);
static_assert(sizeof(Member) == 32);

inline Value::Value(Number n) noexcept {
  switch (n.kind()) {
    case Number::Kind::unsigned_integer: set_scalar(tag_unsigned, n.as_unsigned()); return;
    case Number::Kind::signed_integer: set_scalar(tag_signed, static_cast<std::uint64_t>(n.as_signed())); return;
    case Number::Kind::floating_point: break;
  }
  set_scalar(tag_double, std::bit_cast<std::uint64_t>(n.as_double()));
}

inline Number Value::as_number() const {
  switch (tag()) {
    case tag_unsigned: return Number::from_unsigned(scalar());
    case tag_signed: return Number::from_signed(static_cast<std::int64_t>(scalar()));
    case tag_double: return Number::from_double(std::bit_cast<double>(scalar()));
    default: break;
  }
  throw std::bad_variant_access();
}

inline Value* Array::data() noexcept { return block_ ? reinterpret_cast<Value*>(block_ + 1) : nullptr; }
inline const Value* Array::data() const noexcept {
  return block_ ? reinterpret_cast<const Value*>(block_ + 1) : nullptr;
}
inline Array::iterator Array::begin() noexcept { return data(); }
inline Array::iterator Array::end() noexcept { return data() + size(); }
inline Array::const_iterator Array::begin() const noexcept { return data(); }
inline Array::const_iterator Array::end() const noexcept { return data() + size(); }
inline Value& Array::front() noexcept { return data()[0]; }
inline Value& Array::back() noexcept { return data()[size() - 1]; }
inline const Value& Array::front() const noexcept { return data()[0]; }
inline const Value& Array::back() const noexcept { return data()[size() - 1]; }
inline Value& Array::operator[](std::size_t i) noexcept { return data()[i]; }
inline const Value& Array::operator[](std::size_t i) const noexcept { return data()[i]; }

inline void Array::push_back(const Value& value) { emplace_back(value); }
inline void Array::push_back(Value&& value) { emplace_back(std::move(value)); }

template <class... Args>
Value& Array::emplace_back(Args&&... args) {
  // Made first, so an argument that is an element of this array is read before a
  // growth moves it.
  Value made(std::forward<Args>(args)...);
  if (size() == capacity()) grow(size() + 1);
  Value* slot = new (data() + block_->size) Value(std::move(made));
  ++block_->size;
  return *slot;
}

template <class It>
  requires(!std::integral<It>)
Array::Array(It first, It last) {
  for (; first != last; ++first) emplace_back(*first);
}

inline Member* Object::data() const noexcept { return block_ ? reinterpret_cast<Member*>(block_ + 1) : nullptr; }
inline Object::const_iterator Object::begin() const noexcept { return data(); }
inline Object::const_iterator Object::end() const noexcept { return data() + size(); }

}  // namespace tavro::json
