#include "json/writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/json_quote.h"
#include "json/compact_string.h"
#include "json/value.h"

namespace tavro::json {
namespace {

void append_finite(std::string& out, double value) {
  if (std::isfinite(value)) {
    append_double(out, value);
  } else {
    out += "null";
  }
}

void append_number(std::string& out, const Number& value) {
  switch (value.kind()) {
    case Number::Kind::unsigned_integer: append_decimal(out, value.as_unsigned()); return;
    case Number::Kind::signed_integer: append_decimal(out, value.as_signed()); return;
    case Number::Kind::floating_point: append_finite(out, value.as_double()); return;
  }
}

// Writes at the end of a string through a pointer: each write first makes room for
// its most bytes, so the bytes themselves go out without a check each. The string
// holds its final size once the cursor is gone.
class Cursor {
 public:
  explicit Cursor(std::string& out) noexcept : out_(out), at_(out.data() + out.size()), end_(at_) {}
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  ~Cursor() { out_.resize(static_cast<std::size_t>(at_ - out_.data())); }

  char* room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - at_) < bytes) [[unlikely]] grow(bytes);
    return at_;
  }
  void advance_to(char* at) noexcept { at_ = at; }
  void put(char c) { *room(1) = c; ++at_; }
  void put(std::string_view text) {
    char* at = room(text.size());
    std::memcpy(at, text.data(), text.size());
    at_ = at + text.size();
  }

 private:
  // Out of line, so that each room() stays a compare and a branch where it is used.
  [[gnu::noinline]] void grow(std::size_t bytes) {
    const auto used = static_cast<std::size_t>(at_ - out_.data());
    out_.resize(used);
    const std::size_t wanted = std::max(used + bytes, 2 * out_.capacity());
    // The bytes past `used` are written before the string is read.
    out_.resize_and_overwrite(wanted, [](char*, std::size_t size) { return size; });
    at_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  std::string& out_;
  char* at_;
  char* end_;
};

// Writes a whole Value in the layout the calls of Writer would give, without its
// per-call bookkeeping: the tree itself says where commas and line breaks go.
// `depth` is the number of arrays and objects open around the value; the
// compact walk never looks at it.
template <bool pretty>
class ValueWalk {
 public:
  explicit ValueWalk(std::string& out) noexcept : out_(out) {}

  void write(const Value& v, std::size_t depth) {
    switch (v.type()) {
      case Value::Type::array: array(v.as_array(), depth); return;
      case Value::Type::object: object(v.as_object(), depth); return;
      default: scalar(v); return;
    }
  }

 private:
  // Arrays and objects go down a level with a call; the other values, most of a
  // document, are written in the loop over their container.
  void array(const Array& elements, std::size_t depth) {
    out_.put('[');
    bool first = true;
    for (const Value& element : elements) {
      item(first, depth + 1);
      child(element, depth + 1);
    }
    close(']', !elements.empty(), depth);
  }
  void object(const Object& members, std::size_t depth) {
    out_.put('{');
    bool first = true;
    for (const Member& member : members) {
      item(first, depth + 1);
      key(member.key);
      child(member.value, depth + 1);
    }
    close('}', !members.empty(), depth);
  }
  void child(const Value& v, std::size_t depth) {
    if (v.is_array() || v.is_object()) {
      write(v, depth);
    } else {
      scalar(v);
    }
  }
  void scalar(const Value& v) {
    switch (v.type()) {
      case Value::Type::null: out_.put("null"); return;
      case Value::Type::boolean: out_.put(v.as_bool() ? std::string_view("true") : std::string_view("false")); return;
      case Value::Type::number: number(v.as_number()); return;
      case Value::Type::string: quoted(v.as_text()); return;
      case Value::Type::array:
      case Value::Type::object: return;  // write() takes these
    }
  }

  static constexpr std::string_view key_end = pretty ? std::string_view(": ") : std::string_view(":");

  // A short text is taken from a copy of its two words with room to read past
  // it: plain, it goes out as one block between quotes without a look at each
  // byte (a key with its colon); otherwise each of its runs is one block. Bytes
  // written past the end are overwritten later or cut off with the cursor.
  template <bool is_key = false>
  void quoted(const CompactString& text) {
    constexpr std::string_view after = is_key ? key_end : std::string_view();
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    if (!text.inline_words(first, second)) {
      quoted(text.view());
      if constexpr (is_key) out_.put(after);
      return;
    }
    const std::size_t n = text.size();
    alignas(16) char bytes[32] = {};
    std::memcpy(bytes, &first, sizeof first);
    std::memcpy(bytes + sizeof first, &second, sizeof second);
    if ((base::json_plain_marks16(bytes) & ((std::uint32_t{1} << n) - 1)) == 0) {
      char* at = out_.room(2 + sizeof bytes / 2 + after.size());
      at[0] = '"';
      std::memcpy(at + 1, bytes, sizeof bytes / 2);
      at[1 + n] = '"';
      if constexpr (is_key) std::memcpy(at + 2 + n, after.data(), after.size());
      out_.advance_to(at + 2 + n + after.size());
      return;
    }
    const std::string_view view(bytes, n);
    out_.advance_to(base::write_json_quoted_padded(out_.room(base::json_quoted_padded_bound(n)), view));
    if constexpr (is_key) out_.put(after);
  }
  void key(const CompactString& name) { quoted<true>(name); }
  void quoted(std::string_view text) {
    out_.advance_to(base::write_json_quoted(out_.room(base::json_quoted_bound(text.size())), text));
  }
  void number(const Number& value) {
    char* at = out_.room(max_number_text);
    switch (value.kind()) {
      case Number::Kind::unsigned_integer: at = write_decimal(at, value.as_unsigned()); break;
      case Number::Kind::signed_integer: at = write_decimal(at, value.as_signed()); break;
      case Number::Kind::floating_point:
        if (std::isfinite(value.as_double())) {
          at = write_double(at, value.as_double());
        } else {
          std::memcpy(at, "null", 4);
          at += 4;
        }
        break;
    }
    out_.advance_to(at);
  }
  void item(bool& first, std::size_t depth) {
    if (!first) out_.put(',');
    first = false;
    if constexpr (pretty) line(depth);
  }
  void close(char bracket, bool had_items, std::size_t depth) {
    if (pretty && had_items) line(depth);
    out_.put(bracket);
  }
  void line(std::size_t depth) {
    char* at = out_.room(1 + 2 * depth);
    *at = '\n';
    std::memset(at + 1, ' ', 2 * depth);
    out_.advance_to(at + 1 + 2 * depth);
  }

  Cursor out_;
};

}  // namespace

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (layout_ == Layout::pretty) {
    out_ += '\n';
    out_.append(2 * has_items_.size(), ' ');
  }
}

void Writer::open(char bracket) {
  before_value();
  out_ += bracket;
  has_items_.push_back(false);
}

void Writer::close(char bracket) {
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  if (layout_ == Layout::pretty && had_items) {
    out_ += '\n';
    out_.append(2 * has_items_.size(), ' ');
  }
  out_ += bracket;
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view name) {
  before_value();
  base::append_json_quoted(out_, name);
  out_ += layout_ == Layout::pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::string(std::string_view text) {
  before_value();
  base::append_json_quoted(out_, text);
}

void Writer::integer(unsigned __int128 value) {
  before_value();
  append_decimal(out_, value);
}

void Writer::number(double value) {
  before_value();
  append_finite(out_, value);
}

void Writer::number(float value) {
  before_value();
  if (std::isfinite(value)) {
    append_float(out_, value);
  } else {
    out_ += "null";
  }
}

void Writer::number(const Number& value) {
  before_value();
  append_number(out_, value);
}

void Writer::value(const Value& v) {
  before_value();
  if (layout_ == Layout::pretty) {
    ValueWalk<true>(out_).write(v, has_items_.size());
  } else {
    ValueWalk<false>(out_).write(v, has_items_.size());
  }
}

std::string write_value(const Value& value, Writer::Layout layout) {
  Writer writer(layout);
  writer.value(value);
  return writer.take();
}

}  // namespace tavro::json
