#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/reasons.h"
#include "json/token.h"
#include "json/value.h"

namespace tavro::json {

// Value reading: a source over a Value parsed before. Reasons carry no position.
// Objects are visited in the Value's key order (ascending bytes). The Value must
// outlive the source and everything it hands out.
class ValueSource {
 public:
  using Error = std::string;

  explicit ValueSource(const Value& value) noexcept : value_(&value) {}

  Token token() const noexcept { return static_cast<Token>(value_->type()); }

  // Each take_ requires the matching token.
  std::expected<void, Error> take_null() const { return {}; }
  std::expected<bool, Error> take_bool() const { return value_->as_bool(); }
  std::expected<Number, Error> take_number() const { return value_->as_number(); }
  std::expected<std::string_view, Error> take_string() const { return std::string_view(value_->as_string()); }
  std::expected<void, Error> skip() const { return {}; }
  // The value whole, as a copy.
  std::expected<Value, Error> take_value() const { return *value_; }
  // How the value is shown in an invalid-type reason; never fails here.
  std::expected<std::string, Error> describe() const { return shown_value(*value_); }
  Error fail(std::string reason) const { return reason; }
  // The member count of an object (requires the object token).
  std::optional<std::size_t> member_count() const { return value_->as_object().size(); }

  class Elements {
   public:
    explicit Elements(const Array& array) noexcept : array_(&array) {}
    // The next element, or nullopt after the last.
    std::expected<std::optional<ValueSource>, Error> next() {
      if (index_ == array_->size()) return std::nullopt;
      return ValueSource((*array_)[index_++]);
    }
    // For a record read by position: elements left over are a length fault.
    std::expected<void, Error> end_exact() const {
      if (index_ < array_->size()) return std::unexpected(invalid_length(array_->size(), "fewer elements in array"));
      return {};
    }

   private:
    const Array* array_;
    std::size_t index_ = 0;
  };

  class Members {
   public:
    explicit Members(const Object& object) noexcept : it_(object.begin()), end_(object.end()) {}
    std::expected<std::optional<std::string_view>, Error> next_key() {
      if (started_) ++it_;
      started_ = true;
      if (it_ == end_) return std::nullopt;
      return std::optional<std::string_view>(it_->key);
    }
    std::expected<ValueSource, Error> value() const { return ValueSource(it_->value); }
    std::expected<void, Error> skip_value() const { return {}; }

   private:
    Object::const_iterator it_;
    Object::const_iterator end_;
    bool started_ = false;
  };

  // Require the array or object token.
  std::expected<Elements, Error> elements() const { return Elements(value_->as_array()); }
  std::expected<Members, Error> members() const { return Members(value_->as_object()); }

 private:
  const Value* value_;
};

}  // namespace tavro::json
