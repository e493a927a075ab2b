#include "json/parse.h"

#include <string>
#include <vector>

#include "json/syntax_reasons.h"

namespace tavro::json {
namespace {

// Recursion is bounded by the reader's depth limit, so the stack stays small.
std::expected<Value, TextError> read_any(TextReader& reader) {
  const int c = reader.peek();
  switch (c) {
    case -1: return std::unexpected(reader.error_at(reader.text().size(), std::string(syntax::eof_value)));
    case 'n': {
      auto ok = reader.read_null();
      if (!ok) return std::unexpected(std::move(ok.error()));
      return Value();
    }
    case 't':
    case 'f': {
      auto b = reader.read_bool();
      if (!b) return std::unexpected(std::move(b.error()));
      return Value(*b);
    }
    case '"': {
      auto s = reader.read_string();
      if (!s) return std::unexpected(std::move(s.error()));
      return Value(std::string(*s));
    }
    case '[': {
      if (auto ok = reader.begin_array(); !ok) return std::unexpected(std::move(ok.error()));
      Array elements;
      bool first = true;
      while (true) {
        auto more = reader.array_next(first);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        auto element = read_any(reader);
        if (!element) return element;
        elements.push_back(std::move(*element));
      }
      return Value(std::move(elements));
    }
    case '{': {
      if (auto ok = reader.begin_object(); !ok) return std::unexpected(std::move(ok.error()));
      std::vector<Member> members;
      bool first = true;
      while (true) {
        auto key = reader.object_next_key(first);
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        std::string name(**key);
        if (auto colon = reader.object_colon(); !colon) return std::unexpected(std::move(colon.error()));
        auto value = read_any(reader);
        if (!value) return value;
        members.push_back(Member{std::move(name), std::move(*value)});
      }
      return Value(Object::from_members(std::move(members)));
    }
    default: break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    auto n = reader.read_number();
    if (!n) return std::unexpected(std::move(n.error()));
    return Value(*n);
  }
  return std::unexpected(reader.error_here(std::string(syntax::expected_value)));
}

}  // namespace

std::expected<Value, TextError> read_value(TextReader& reader) { return read_any(reader); }

std::expected<Value, TextError> parse_value(std::string_view text) {
  TextReader reader(text);
  auto value = read_any(reader);
  if (!value) return value;
  if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
  return value;
}

}  // namespace tavro::json
