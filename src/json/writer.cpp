#include "json/writer.h"

#include <cmath>

#include "base/json_quote.h"
#include "json/value.h"

namespace tavro::json {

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
