#pragma once

#include <cstddef>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_quote.h"
#include "json/number.h"
#include "json/text_error.h"

namespace tavro::json {

// A pull reader over one UTF-8 JSON text. It moves forward token by token, resolving
// escapes and checking syntax as it goes, and reports every fault with its position.
// It never copies the text, allocates only for strings with escapes, and never
// recurses, whatever the nesting of the text.
//
// Whitespace is space, tab, line feed and carriage return only. Strings must be valid
// UTF-8 ("invalid unicode code point" otherwise); escaped surrogates must pair up when
// a string is read, not when it is skipped. A number whose magnitude overflows a
// double fails with "number out of range" when it is read, not when it is skipped.
class TextReader {
 public:
  static constexpr std::size_t default_depth_limit = 128;

  // `depth_limit`: how many arrays and objects may be open at once through
  // begin_array/begin_object; one more fails with "recursion limit exceeded".
  // Values passed over with skip_value do not count.
  explicit TextReader(std::string_view text, std::size_t depth_limit = default_depth_limit) noexcept
      : text_(text), pos_(0), depth_(0), depth_limit_(depth_limit) {}

  // Passes whitespace and returns the next byte (0..255) without consuming it, or
  // -1 at the end of the text.
  int peek() noexcept {
    while (pos_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c > ' ' || (c != ' ' && c != '\n' && c != '\t' && c != '\r')) return c;
      ++pos_;
    }
    return -1;
  }

  // Token readers: each requires peek() to have shown the token's first byte
  // ('n'; 't' or 'f'; '-' or a digit; '"').
  std::expected<void, TextError> read_null();
  std::expected<bool, TextError> read_bool();
  std::expected<Number, TextError> read_number() { return scan_number(true); }
  // The same, into `out`: a Number handed back inside the wrapped result would be
  // copied out of memory whole right after its parts were stored.
  std::expected<void, TextError> read_number_into(Number& out) { return scan_number_into(true, out); }
  // The resolved text; it stays valid until the next call on this reader.
  std::expected<std::string_view, TextError> read_string() { return scan_string(true); }

  // For value building, the common cases without a wrapped result. Each requires
  // what its counterpart requires.
  // read_string when the text ahead is plain bytes up to its closing quote: true
  // with them; otherwise false, having consumed nothing.
  bool read_plain_string(std::string_view& out) noexcept {
    const std::size_t start = pos_ + 1;
    const std::size_t end = base::json_plain_run_end(text_.data(), start, text_.size());
    if (end >= text_.size() || text_[end] != '"') return false;
    out = std::string_view(text_.data() + start, end - start);
    pos_ = end + 1;
    return true;
  }
  // read_number_into when the number ahead is plain: at most 19 digits before the
  // exponent, an exponent of at most three digits, and a value the fast
  // conversions decide. True with it; otherwise false, having consumed nothing.
  bool read_plain_number(Number& out) noexcept;
  // array_next's common cases: the first byte of the element that follows
  // (positioned before it), array_closed once the closing ']' is consumed, or -1,
  // having consumed nothing: array_next then takes it, faults included.
  static constexpr int array_closed = -2;
  int next_element(bool& first) noexcept {
    const int c = peek();
    if (c == ']') {
      ++pos_;
      --depth_;
      return array_closed;
    }
    if (first) {
      if (c != -1) {
        first = false;
        return c;
      }
    } else if (c == ',') {
      const std::size_t comma = pos_++;
      if (const int next = peek(); next != ']' && next != -1) return next;
      pos_ = comma;
    }
    return -1;
  }
  // object_next_key when the object closes (0) or a key of plain bytes follows (1,
  // with the key); otherwise -1, having consumed nothing: object_next_key then
  // takes it.
  int next_plain_key(bool& first, std::string_view& key) noexcept {
    const int c = peek();
    if (c == '}') {
      ++pos_;
      --depth_;
      return 0;
    }
    if (first) {
      if (c == '"' && read_plain_string(key)) {
        first = false;
        return 1;
      }
    } else if (c == ',') {
      const std::size_t comma = pos_++;
      if (peek() == '"' && read_plain_string(key)) return 1;
      pos_ = comma;
    }
    return -1;
  }

  // Arrays. begin_array requires '[' to be next (whitespace before it is passed).
  // array_next then answers whether an element follows (positioned before it) or
  // consumes the closing ']'; `first` is the caller's state for this array, true
  // before the first call.
  std::expected<void, TextError> begin_array() { return enter(); }
  std::expected<bool, TextError> array_next(bool& first) {
    const int c = next_element(first);
    if (c >= 0) return true;
    if (c == array_closed) return false;
    return array_next_rest(first);
  }
  // Ends an array whose caller wants no more elements: consumes ']' or fails with
  // "trailing comma" (a comma then ']'), "trailing characters" or
  // "EOF while parsing a list".
  std::expected<void, TextError> array_end_exact();

  // Objects. begin_object requires '{' to be next, like begin_array.
  // object_next_key gives the next key (valid until the next call on this reader)
  // without its colon, or nullopt once the closing '}' is consumed; object_colon
  // then consumes the ':' before the value.
  std::expected<void, TextError> begin_object() { return enter(); }
  std::expected<std::optional<std::string_view>, TextError> object_next_key(bool& first) {
    // The common cases here; the rest, faults included, in object_next_key_rest.
    const int c = peek();
    if (c == '}') {
      ++pos_;
      --depth_;
      return std::nullopt;
    }
    if (first) {
      if (c == '"') {
        first = false;
        return read_key();
      }
    } else if (c == ',') {
      const std::size_t comma = pos_++;
      if (peek() == '"') return read_key();
      pos_ = comma;
    }
    return object_next_key_rest(first);
  }
  std::expected<void, TextError> object_colon() {
    if (peek() == ':') {
      ++pos_;
      return {};
    }
    return object_colon_rest();
  }

  // Passes over one whole value of any nesting, checking its syntax.
  std::expected<void, TextError> skip_value();

  // Succeeds when only whitespace is left; else "trailing characters".
  std::expected<void, TextError> finish();

  // Describes the value ahead for an invalid-type reason ("null", "boolean `true`",
  // "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map"),
  // consuming a scalar whole (its own faults come first) and only the bracket of an
  // array or object. At the end of the text or before a byte that starts no value it
  // gives the syntax fault instead.
  std::expected<std::string, TextError> describe_next();

  // Errors at the byte with index `at` (the end when at == size), at the next
  // unconsumed significant byte, and at the last consumed byte.
  TextError error_at(std::size_t at, std::string reason) const { return text_error_at(text_, at, std::move(reason)); }
  TextError error_here(std::string reason) { peek(); return error_at(pos_, std::move(reason)); }
  TextError error_at_last(std::string reason) const {
    return error_at(pos_ == 0 ? 0 : pos_ - 1, std::move(reason));
  }

  std::size_t offset() const noexcept { return pos_; }
  std::string_view text() const noexcept { return text_; }

 private:
  std::expected<void, TextError> expect_literal(std::string_view rest);
  std::expected<std::string_view, TextError> scan_string(bool resolve);
  std::expected<void, TextError> scan_escape(bool resolve);
  std::expected<unsigned, TextError> scan_hex4();
  std::expected<Number, TextError> scan_number(bool convert);
  std::expected<void, TextError> scan_number_into(bool convert, Number& out);
  std::expected<void, TextError> skip_scalar(int c);
  std::expected<void, TextError> enter() {
    peek();
    if (depth_ >= depth_limit_) return std::unexpected(depth_exceeded());
    ++depth_;
    ++pos_;
    return {};
  }
  TextError depth_exceeded() const;
  std::expected<std::optional<std::string_view>, TextError> read_key() {
    auto key = scan_string(true);
    if (!key) return std::unexpected(std::move(key.error()));
    return std::optional<std::string_view>(*key);
  }
  std::expected<bool, TextError> array_next_rest(bool& first);
  std::expected<std::optional<std::string_view>, TextError> object_next_key_rest(bool& first);
  std::expected<void, TextError> object_colon_rest();

  std::string_view text_;
  std::size_t pos_;
  std::size_t depth_;
  std::size_t depth_limit_;
  // A string with escapes is resolved into scratch_, which only grows: its first
  // resolved_ bytes hold the text.
  char* resolved_room(std::size_t room) {
    if (scratch_.size() - resolved_ < room) grow_scratch(room);
    return scratch_.data() + resolved_;
  }
  void resolve_run(const char* bytes, std::size_t count) {
    std::memcpy(resolved_room(count), bytes, count);
    resolved_ += count;
  }
  void grow_scratch(std::size_t room);

  std::string scratch_;
  std::size_t resolved_ = 0;
  std::string nesting_;  // skip_value's open brackets
};

// True when `text` holds exactly one JSON value surrounded by whitespace at most;
// otherwise the first fault. Nesting is not limited here.
std::expected<void, TextError> check_text(std::string_view text);

// How deep arrays and objects nest in `text` at most, counting the brackets
// outside strings (escapes inside them passed over), for a reader that keeps
// the value in a tree of its own and walks it recursively: a text nested
// deeper than it can take must be refused before it is read. Syntax is not
// checked. Pure; any thread.
std::size_t nesting_depth(std::string_view text) noexcept;

}  // namespace tavro::json
