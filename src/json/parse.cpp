#include "json/parse.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/member_order.h"
#include "json/syntax_reasons.h"
#include "json/value_arena.h"

namespace tavro::json {
namespace {

using detail::ArenaBuilder;
using detail::Words;

// Builds one document from the reader. Finished elements, keys and member values
// wait as plain words on stacks shared by all open arrays and objects until their
// container closes; then the container is made in the document's arena at its
// exact size and the waiting words are copied into it once. Recursion is bounded by
// the reader's depth limit, so the stacks stay small.
class Builder {
 public:
  explicit Builder(TextReader& reader) noexcept : reader_(reader) {}

  std::expected<Value, TextError> run() {
    if (!value()) return std::unexpected(std::move(*error_));
    return arena_.finish(values_.back());
  }

 private:
  bool failed(TextError error) {
    error_ = std::move(error);
    return false;
  }

  // Pushes the value ahead onto values_.
  bool value() {
    const int c = reader_.peek();
    switch (c) {
      case '"': {
        if (std::string_view plain; reader_.read_plain_string(plain)) {
          values_.push_back(arena_.text(plain));
          return true;
        }
        auto s = reader_.read_string();
        if (!s) return failed(std::move(s.error()));
        values_.push_back(arena_.text(*s));
        return true;
      }
      case '[': return array();
      case '{': return object();
      case 'n': {
        if (auto ok = reader_.read_null(); !ok) return failed(std::move(ok.error()));
        values_.push_back(ArenaBuilder::null());
        return true;
      }
      case 't':
      case 'f': {
        auto b = reader_.read_bool();
        if (!b) return failed(std::move(b.error()));
        values_.push_back(ArenaBuilder::boolean(*b));
        return true;
      }
      case -1: return failed(reader_.error_at(reader_.text().size(), std::string(syntax::eof_value)));
      default: break;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      auto n = reader_.read_number();
      if (!n) return failed(std::move(n.error()));
      values_.push_back(ArenaBuilder::number(*n));
      return true;
    }
    return failed(reader_.error_here(std::string(syntax::expected_value)));
  }

  bool array() {
    if (auto ok = reader_.begin_array(); !ok) return failed(std::move(ok.error()));
    const std::size_t base = values_.size();
    bool first = true;
    while (true) {
      auto more = reader_.array_next(first);
      if (!more) return failed(std::move(more.error()));
      if (!*more) break;
      if (!value()) return false;
    }
    const Words made = arena_.array(values_.data() + base, values_.size() - base);
    values_.resize(base);
    values_.push_back(made);
    return true;
  }

  bool object() {
    if (auto ok = reader_.begin_object(); !ok) return failed(std::move(ok.error()));
    const std::size_t base = values_.size();
    const std::size_t key_base = keys_.size();
    bool first = true;
    while (true) {
      std::string_view plain;
      const int next = reader_.next_plain_key(first, plain);
      if (next == 0) break;
      if (next == 1) {
        keys_.push_back(arena_.text(plain));
      } else {
        auto key = reader_.object_next_key(first);
        if (!key) return failed(std::move(key.error()));
        if (!*key) break;
        keys_.push_back(arena_.text(**key));
      }
      if (auto colon = reader_.object_colon(); !colon) return failed(std::move(colon.error()));
      if (!value()) return false;
    }
    const Words* keys = keys_.data() + key_base;
    const std::size_t kept =
        member_order(keys_.size() - key_base, [&](std::size_t i) -> const Words& { return keys[i]; }, order_);
    const Words made = arena_.object(keys, values_.data() + base, order_.data(), kept);
    values_.resize(base);
    keys_.resize(key_base);
    values_.push_back(made);
    return true;
  }

  TextReader& reader_;
  ArenaBuilder arena_;
  std::vector<Words> values_;
  std::vector<Words> keys_;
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
