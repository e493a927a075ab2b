#include "json/parse.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/member_order.h"
#include "json/syntax_reasons.h"

namespace tavro::json {
namespace {

// Builds one Value from the reader. Finished elements and members wait on two
// stacks shared by all open arrays and objects until their container closes; then
// the container is made in one block of its exact size and each waiting value moves
// into it once. Keys are copied once, into the member that keeps them. Recursion is
// bounded by the reader's depth limit, so the stacks stay small.
class Builder {
 public:
  explicit Builder(TextReader& reader) noexcept : reader_(reader) {}

  std::expected<Value, TextError> run() {
    Value out;
    if (!value(out)) return std::unexpected(std::move(*error_));
    return out;
  }

 private:
  bool failed(TextError error) {
    error_ = std::move(error);
    return false;
  }

  // Reads the value ahead into `out`, which is null.
  bool value(Value& out) {
    const int c = reader_.peek();
    switch (c) {
      case '"': {
        if (std::string_view plain; reader_.read_plain_string(plain)) {
          out = Value(plain);
          return true;
        }
        auto s = reader_.read_string();
        if (!s) return failed(std::move(s.error()));
        out = Value(*s);
        return true;
      }
      case '[': return array(out);
      case '{': return object(out);
      case 'n': {
        if (auto ok = reader_.read_null(); !ok) return failed(std::move(ok.error()));
        return true;
      }
      case 't':
      case 'f': {
        auto b = reader_.read_bool();
        if (!b) return failed(std::move(b.error()));
        out = Value(*b);
        return true;
      }
      case -1: return failed(reader_.error_at(reader_.text().size(), std::string(syntax::eof_value)));
      default: break;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      auto n = reader_.read_number();
      if (!n) return failed(std::move(n.error()));
      out = Value(*n);
      return true;
    }
    return failed(reader_.error_here(std::string(syntax::expected_value)));
  }

  bool array(Value& out) {
    if (auto ok = reader_.begin_array(); !ok) return failed(std::move(ok.error()));
    const std::size_t base = values_.size();
    bool first = true;
    while (true) {
      auto more = reader_.array_next(first);
      if (!more) return failed(std::move(more.error()));
      if (!*more) break;
      Value element;
      if (!value(element)) return false;
      values_.push_back(std::move(element));
    }
    out = Value(Array::take(values_.data() + base, values_.size() - base));
    values_.resize(base);
    return true;
  }

  bool object(Value& out) {
    if (auto ok = reader_.begin_object(); !ok) return failed(std::move(ok.error()));
    const std::size_t base = members_.size();
    bool first = true;
    while (true) {
      std::string_view plain;
      const int next = reader_.next_plain_key(first, plain);
      if (next == 0) break;
      CompactString name;
      if (next == 1) {
        name = CompactString(plain);
      } else {
        auto key = reader_.object_next_key(first);
        if (!key) return failed(std::move(key.error()));
        if (!*key) break;
        name = CompactString(**key);
      }
      if (auto colon = reader_.object_colon(); !colon) return failed(std::move(colon.error()));
      Value member;
      if (!value(member)) return false;
      members_.push_back(Member{std::move(name), std::move(member)});
    }
    Member* entries = members_.data() + base;
    const std::size_t kept = member_order(
        members_.size() - base, [&](std::size_t i) -> std::string_view { return entries[i].key; }, order_);
    out = Value(Object::take_ordered(entries, order_.data(), kept));
    members_.resize(base);
    return true;
  }

  TextReader& reader_;
  std::vector<Value> values_;
  std::vector<Member> members_;
  std::vector<std::uint32_t> order_;  // member_order's indices, kept for the next object
  std::optional<TextError> error_;
};

}  // namespace

std::expected<Value, TextError> read_value(TextReader& reader) { return Builder(reader).run(); }

std::expected<Value, TextError> parse_value(std::string_view text) {
  TextReader reader(text);
  auto value = Builder(reader).run();
  if (!value) return value;
  if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
  return value;
}

}  // namespace tavro::json
