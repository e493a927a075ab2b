#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/parse.h"
#include "json/text_reader.h"
#include "json/token.h"

namespace tavro::json {

// Text reading: a source that reads straight from a TextReader, members in the
// order of the text, repeated keys included. Faults of the record (type, value,
// length, missing and repeated fields) are placed at the last byte read. Every
// source handed out reads from the same reader, in order.
class TextSource {
 public:
  using Error = TextError;

  explicit TextSource(TextReader& reader) noexcept : reader_(&reader) {}

  Token token() const noexcept {
    switch (reader_->peek()) {
      case 'n': return Token::null;
      case 't':
      case 'f': return Token::boolean;
      case '"': return Token::string;
      case '[': return Token::array;
      case '{': return Token::object;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': return Token::number;
      default: return Token::other;
    }
  }

  // Each take_ requires the matching token; the text may still be faulty.
  std::expected<void, Error> take_null() const { return reader_->read_null(); }
  std::expected<bool, Error> take_bool() const { return reader_->read_bool(); }
  std::expected<Number, Error> take_number() const { return reader_->read_number(); }
  // Valid until the next read.
  std::expected<std::string_view, Error> take_string() const { return reader_->read_string(); }
  std::expected<void, Error> skip() const { return reader_->skip_value(); }
  // The value whole; its arrays and objects count towards the nesting limit.
  std::expected<Value, Error> take_value() const { return read_value(*reader_); }
  std::expected<std::string, Error> describe() const { return reader_->describe_next(); }
  Error fail(std::string reason) const { return reader_->error_at_last(std::move(reason)); }
  // Unknown before the object is read.
  std::optional<std::size_t> member_count() const { return std::nullopt; }

  class Elements {
   public:
    explicit Elements(TextReader& reader) noexcept : reader_(&reader) {}
    std::expected<std::optional<TextSource>, Error> next() {
      auto more = reader_->array_next(first_);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return std::nullopt;
      return TextSource(*reader_);
    }
    // For a record read by position: a further element is "trailing characters".
    std::expected<void, Error> end_exact() const { return reader_->array_end_exact(); }

   private:
    TextReader* reader_;
    bool first_ = true;
  };

  class Members {
   public:
    explicit Members(TextReader& reader) noexcept : reader_(&reader) {}
    // The next key (valid until the next read), or nullopt after the closing brace.
    std::expected<std::optional<std::string_view>, Error> next_key() { return reader_->object_next_key(first_); }
    std::expected<TextSource, Error> value() const {
      if (auto colon = reader_->object_colon(); !colon) return std::unexpected(std::move(colon.error()));
      return TextSource(*reader_);
    }
    std::expected<void, Error> skip_value() const {
      if (auto colon = reader_->object_colon(); !colon) return colon;
      return reader_->skip_value();
    }

   private:
    TextReader* reader_;
    bool first_ = true;
  };

  // Require the array or object token; entering counts towards the nesting limit.
  std::expected<Elements, Error> elements() const {
    if (auto ok = reader_->begin_array(); !ok) return std::unexpected(std::move(ok.error()));
    return Elements(*reader_);
  }
  std::expected<Members, Error> members() const {
    if (auto ok = reader_->begin_object(); !ok) return std::unexpected(std::move(ok.error()));
    return Members(*reader_);
  }

 private:
  TextReader* reader_;
};

}  // namespace tavro::json
