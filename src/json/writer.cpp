#include "json/writer.h"

#include <cmath>

#include "json/utf8.h"
#include "json/value.h"

namespace tavro::json {

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = data + text.size();
  const auto* chunk = data;
  const auto* p = data;
  while (p < end) {
    const unsigned char c = *p;
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++p;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence_length(p, end);
      if (length != 0) {
        p += length;
        continue;
      }
    }
    out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(p - chunk));
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += "\xEF\xBF\xBD";
        }
    }
    ++p;
    chunk = p;
  }
  out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(p - chunk));
  out += '"';
}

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
  append_quoted(out_, name);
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
  append_quoted(out_, text);
}

void Writer::integer(unsigned __int128 value) {
  before_value();
  append_decimal(out_, value);
}

void Writer::number(double value) {
  before_value();
  if (std::isfinite(value)) {
    append_double(out_, value);
  } else {
    out_ += "null";
  }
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
  switch (value.kind()) {
    case Number::Kind::unsigned_integer: integer(value.as_unsigned()); return;
    case Number::Kind::signed_integer: integer(value.as_signed()); return;
    case Number::Kind::floating_point: number(value.as_double()); return;
  }
}

void Writer::value(const Value& v) {
  switch (v.type()) {
    case Value::Type::null: null(); return;
    case Value::Type::boolean: boolean(v.as_bool()); return;
    case Value::Type::number: number(v.as_number()); return;
    case Value::Type::string: string(v.as_string()); return;
    case Value::Type::array:
      begin_array();
      for (const Value& element : v.as_array()) value(element);
      end_array();
      return;
    case Value::Type::object:
      begin_object();
      for (const Member& member : v.as_object()) {
        key(member.key);
        value(member.value);
      }
      end_object();
      return;
  }
}

std::string write_value(const Value& value, Writer::Layout layout) {
  Writer writer(layout);
  writer.value(value);
  return writer.take();
}

}  // namespace tavro::json
