#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/number.h"
#include "json/value.h"

// The arena of a parsed document: the text reader's values are built in chunks of
// memory that the document's root value owns, so reading makes no allocation per
// array, object or long text, and releasing an unchanged document frees only its
// chunks.
//
// Guaranteed: value semantics hold as for any Value. Only the root owns the arena;
// a value inside it that is moved or copied out becomes a copy in ordinary blocks,
// so nothing outside the document ever points into the arena. Changing the
// document through its non-const accessors marks it changed; its release then
// walks it and frees whatever ordinary blocks were put into it, before the chunks.
// Not guaranteed: memory of arena blocks that a change replaced comes back before
// the document goes.
// Thread rule: as for Value (a document has one writer or any number of readers).
namespace tavro::json::detail {

// One chunk: this header, then blocks end to end. The chunks grow with the
// document, from a size that fits the text for small ones. An array's or object's
// block in the arena names the document's first chunk, where `changed` is kept.
struct ArenaChunk {
  ArenaChunk* next;  // the document's chunks, from its first
  std::size_t size;  // bytes, this header included
  bool changed;
};

// Frees the chunks of the document whose first chunk is `first`.
void free_arena(ArenaChunk* first) noexcept;

// A Value's or CompactString's two words, as the builder lays them down.
struct Words {
  std::uint64_t first;
  std::uint64_t second;
};

inline bool inline_text(const Words& w) noexcept { return (w.second >> 56) < CompactString::long_tag; }
std::string_view text_view(const Words& w) noexcept;

// The byte order and equality of two texts' words (member_order's keys); two inline
// texts compare as CompactString's ordered_before and same_text do.
inline bool key_less(const Words& a, const Words& b) noexcept {
  if (inline_text(a) && inline_text(b)) {
    const std::uint64_t a0 = __builtin_bswap64(a.first);
    const std::uint64_t b0 = __builtin_bswap64(b.first);
    if (a0 != b0) return a0 < b0;
    return __builtin_bswap64(a.second) < __builtin_bswap64(b.second);
  }
  return text_view(a) < text_view(b);
}
inline bool key_equal(const Words& a, const Words& b) noexcept {
  if (inline_text(a) && inline_text(b)) return a.first == b.first && a.second == b.second;
  return text_view(a) == text_view(b);
}

// Builds the values of one document bottom-up: items and members are made first
// (their words kept wherever the caller likes, moved as plain bytes), then the
// containers that take them. Owns the arena until finish() hands it to the root.
class ArenaBuilder {
 public:
  // `text_size`: the size of the text read, which sizes the first chunk.
  explicit ArenaBuilder(std::size_t text_size) noexcept
      : next_chunk_(std::min(2 * text_size, std::size_t{64} * 1024)) {}
  ArenaBuilder(const ArenaBuilder&) = delete;
  ArenaBuilder& operator=(const ArenaBuilder&) = delete;
  ~ArenaBuilder() {
    if (first_ != nullptr) free_arena(first_);
  }

  static Words null() noexcept { return {0, std::uint64_t{Value::tag_null} << 56}; }
  static Words boolean(bool b) noexcept { return {b ? 1u : 0u, std::uint64_t{Value::tag_boolean} << 56}; }
  static Words number(const Number& n) noexcept {
    const Value v(n);
    return {v.word(0), v.word(1)};
  }
  // A string value or a key. Most are short enough to lie inside the value.
  Words text(std::string_view bytes) {
    const std::size_t n = bytes.size();
    if (n > CompactString::inline_capacity) return long_text(bytes);
    const auto [first, second] = CompactString::short_words(bytes.data(), n);
    return {first, second | (static_cast<std::uint64_t>(n) << 56)};
  }
  // An array of `items`, which this takes.
  Words array(const Words* items, std::size_t count);
  // An object of members keys[order[i]]: values[order[i]] for i < count, which this
  // takes; the order gives strictly ascending keys (member_order's answer). Members
  // left out are dropped with the arena.
  Words object(const Words* keys, const Words* values, const std::uint32_t* order, std::size_t count);
  // The document whose root `root` is; it owns the arena when it needs it.
  Value finish(const Words& root);

  static std::string_view view(const Words& text) noexcept;

 private:
  void* allocate(std::size_t bytes);
  Words long_text(std::string_view bytes);

  ArenaChunk* first_ = nullptr;
  std::size_t next_chunk_;
  ArenaChunk* last_ = nullptr;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace tavro::json::detail
