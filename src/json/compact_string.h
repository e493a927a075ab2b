#pragma once

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavro::json {
namespace detail {

class ArenaBuilder;

// `w` unchanged, passed through a general register. Values and texts move as two
// words that were each written by one store; copied through a vector register as
// one 16-byte load, they would wait for both stores to retire instead of taking
// the stored words straight from the store buffer.
inline std::uint64_t in_register(std::uint64_t w) noexcept {
  asm("" : "+r"(w));
  return w;
}

}  // namespace detail

// An owned byte text in 16 bytes, as JSON values and member keys hold theirs: up to
// `inline_capacity` bytes sit in the object itself, longer texts in one block of
// their exact size. Inside a parsed document a long text may lie in the document's
// arena (see value_arena.h); such a text is never freed on its own, and moving it
// copies it, so a text moved out of a document owns its bytes.
//
// Guaranteed: value semantics (a copy owns its own bytes; a moved-from text is
// empty); the last byte of the object (`tag_byte`) is below `first_free_tag`, so a
// type that embeds a text may use the values from there on.
// Not guaranteed: a terminating NUL after the bytes.
// Thread rule: as std::string (one writer, or any number of readers).
class CompactString {
 public:
  static constexpr std::size_t inline_capacity = 15;
  // Offset of the byte that tells short (its length) from long texts.
  static constexpr std::size_t tag_byte = 15;
  static constexpr std::uint8_t long_tag = 0x10;
  static constexpr std::uint8_t first_free_tag = 0x20;

  CompactString() noexcept : words_{0, 0} {}
  CompactString(std::string_view text) { assign_new(text); }
  CompactString(const std::string& text) : CompactString(std::string_view(text)) {}
  CompactString(const char* text) : CompactString(std::string_view(text)) {}
  CompactString(const CompactString& other) {
    if (other.is_long()) {
      assign_new(other.view());
    } else {
      words_[0] = other.words_[0];
      words_[1] = other.words_[1];
    }
  }
  CompactString(CompactString&& other) noexcept {
    if (other.in_arena()) {
      assign_new(other.view());
      return;
    }
    words_[0] = detail::in_register(other.words_[0]);
    words_[1] = detail::in_register(other.words_[1]);
    other.words_[0] = 0;
    other.words_[1] = 0;
  }
  CompactString& operator=(const CompactString& other) {
    if (this != &other) *this = CompactString(other);
    return *this;
  }
  CompactString& operator=(CompactString&& other) noexcept {
    if (other.in_arena()) return *this = CompactString(other.view());
    if (this != &other) {
      release();
      words_[0] = detail::in_register(other.words_[0]);
      words_[1] = detail::in_register(other.words_[1]);
      other.words_[0] = 0;
      other.words_[1] = 0;
    }
    return *this;
  }
  ~CompactString() { release(); }

  const char* data() const noexcept {
    return is_long() ? reinterpret_cast<const char*>(words_[0]) : reinterpret_cast<const char*>(words_);
  }
  std::size_t size() const noexcept {
    return is_long() ? static_cast<std::size_t>(words_[1] & size_mask) : tag();
  }
  bool empty() const noexcept { return size() == 0; }
  // An inline text's bytes as two words, zero past the text (the object's own
  // bytes, so whole words may be read); false for a long text.
  bool inline_words(std::uint64_t& first, std::uint64_t& second) const noexcept {
    if (is_long()) return false;
    first = words_[0];
    second = words_[1] & ((std::uint64_t{1} << 56) - 1);
    return true;
  }
  // Whether the bytes lie in a parsed document's arena.
  bool in_arena() const noexcept { return is_long() && (words_[1] & arena_bit) != 0; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }

  // Byte order and equality of two texts, as std::string_view has them; quicker for
  // two inline texts, whose zero-padded bytes and then lengths compare as two
  // big-endian words (a shorter text padded with zeros is a prefix of the other).
  friend bool ordered_before(const CompactString& a, const CompactString& b) noexcept {
    if (!a.is_long() && !b.is_long()) {
      const std::uint64_t a0 = __builtin_bswap64(a.words_[0]);
      const std::uint64_t b0 = __builtin_bswap64(b.words_[0]);
      if (a0 != b0) return a0 < b0;
      return __builtin_bswap64(a.words_[1]) < __builtin_bswap64(b.words_[1]);
    }
    return a.view() < b.view();
  }
  friend bool same_text(const CompactString& a, const CompactString& b) noexcept {
    if (!a.is_long() && !b.is_long()) return a.words_[0] == b.words_[0] && a.words_[1] == b.words_[1];
    return a.view() == b.view();
  }

  // Against another text, a std::string or a literal alike.
  friend bool operator==(const CompactString& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const CompactString& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }

 private:
  static_assert(std::endian::native == std::endian::little, "the tag byte is the top byte of the second word");
  friend class detail::ArenaBuilder;
  // A long text's second word: its size, the arena mark, the tag.
  static constexpr std::uint64_t arena_bit = std::uint64_t{1} << 55;
  static constexpr std::uint64_t size_mask = arena_bit - 1;

  std::uint8_t tag() const noexcept { return static_cast<std::uint8_t>(words_[1] >> 56); }
  bool is_long() const noexcept { return tag() == long_tag; }
  void release() noexcept {
    if (is_long() && (words_[1] & arena_bit) == 0) ::operator delete(reinterpret_cast<void*>(words_[0]));
  }
  static std::uint64_t load(const char* at, std::size_t bytes) noexcept {
    std::uint64_t v = 0;
    std::memcpy(&v, at, bytes);
    return v;
  }
  // The words of a short text of `n` bytes, zero past them, gathered in registers by
  // loads that stay inside the text (overlapping loads put the same bytes in the
  // same places). No call to memcpy and no partial stores read back.
  struct Words {
    std::uint64_t first;
    std::uint64_t second;
  };
  static Words short_words(const char* p, std::size_t n) noexcept {
    if (n > 8) return {load(p, 8), load(p + n - 8, 8) >> (8 * (16 - n))};
    if (n == 8) return {load(p, 8), 0};
    if (n >= 4) return {load(p, 4) | (load(p + n - 4, 4) << (8 * (n - 4))), 0};
    if (n == 0) return {0, 0};
    const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    return {byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1))), 0};
  }

  void assign_new(std::string_view text) {
    const std::size_t n = text.size();
    if (n <= inline_capacity) {
      const auto [first, second] = short_words(text.data(), n);
      words_[0] = first;
      words_[1] = second | (static_cast<std::uint64_t>(n) << 56);
      return;
    }
    if (n > size_mask) throw std::length_error("JSON text too long");
    char* bytes = static_cast<char*>(::operator new(n));
    std::memcpy(bytes, text.data(), n);
    words_[0] = reinterpret_cast<std::uint64_t>(bytes);
    words_[1] = static_cast<std::uint64_t>(n) | (std::uint64_t{long_tag} << 56);
  }

  std::uint64_t words_[2];
};

static_assert(sizeof(CompactString) == 16);

}  // namespace tavro::json
