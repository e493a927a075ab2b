#include "json/parse.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/member_order.h"
#include "json/syntax_reasons.h"

namespace tavro::json {
namespace {

// Builds one Value from the reader. Finished elements and members wait on one stack
// shared by all open arrays and objects until their container closes; then the
// container is made in one allocation of its exact size and each waiting value moves
// into it once. Recursion is bounded by the reader's depth limit, so the stack stays
// small.
class Builder {
 public:
  explicit Builder(TextReader& reader) noexcept : reader_(reader), text_(reader.text()) {}

  std::expected<Value, TextError> run() {
    if (!value()) return std::unexpected(std::move(*error_));
    return std::move(pending_.back().value);
  }

 private:
  // A member's key is its bytes in the text when it has no escapes, else its resolved
  // bytes in escaped_keys_ (whose buffer may move while the object is open, hence the
  // offset).
  struct Pending {
    template <class... Args>
    explicit Pending(Args&&... args) : value(std::forward<Args>(args)...) {}

    std::size_t key_at = 0;
    std::size_t key_size = 0;
    bool key_escaped = false;
    Value value;
  };

  std::string_view key_of(const Pending& p) const {
    const char* base = p.key_escaped ? escaped_keys_.data() : text_.data();
    return {base + p.key_at, p.key_size};
  }

  bool failed(TextError error) {
    error_ = std::move(error);
    return false;
  }

  // Pushes the value ahead as a new pending entry.
  bool value() {
    const int c = reader_.peek();
    switch (c) {
      case '"': {
        auto s = reader_.read_string();
        if (!s) return failed(std::move(s.error()));
        pending_.emplace_back(std::string(*s));
        return true;
      }
      case '[': return array();
      case '{': return object();
      case 'n': {
        if (auto ok = reader_.read_null(); !ok) return failed(std::move(ok.error()));
        pending_.emplace_back();
        return true;
      }
      case 't':
      case 'f': {
        auto b = reader_.read_bool();
        if (!b) return failed(std::move(b.error()));
        pending_.emplace_back(*b);
        return true;
      }
      case -1: return failed(reader_.error_at(reader_.text().size(), std::string(syntax::eof_value)));
      default: break;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      auto n = reader_.read_number();
      if (!n) return failed(std::move(n.error()));
      pending_.emplace_back(*n);
      return true;
    }
    return failed(reader_.error_here(std::string(syntax::expected_value)));
  }

  bool array() {
    if (auto ok = reader_.begin_array(); !ok) return failed(std::move(ok.error()));
    const std::size_t base = pending_.size();
    bool first = true;
    while (true) {
      auto more = reader_.array_next(first);
      if (!more) return failed(std::move(more.error()));
      if (!*more) break;
      if (!value()) return false;
    }
    Array elements;
    elements.reserve(pending_.size() - base);
    for (std::size_t i = base; i < pending_.size(); ++i) elements.push_back(std::move(pending_[i].value));
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(base), pending_.end());
    pending_.emplace_back(std::move(elements));
    return true;
  }

  bool object() {
    if (auto ok = reader_.begin_object(); !ok) return failed(std::move(ok.error()));
    const std::size_t base = pending_.size();
    const std::size_t escaped_base = escaped_keys_.size();
    bool first = true;
    while (true) {
      auto key = reader_.object_next_key(first);
      if (!key) return failed(std::move(key.error()));
      if (!*key) break;
      const std::string_view name = **key;
      // A key without escapes is a view of the text itself.
      const auto at = reinterpret_cast<std::uintptr_t>(name.data());
      const auto text_at = reinterpret_cast<std::uintptr_t>(text_.data());
      std::size_t key_at = 0;
      bool escaped = false;
      if (at >= text_at && at - text_at + name.size() <= text_.size()) {
        key_at = at - text_at;
      } else {
        key_at = escaped_keys_.size();
        escaped = true;
        escaped_keys_.append(name);
      }
      if (auto colon = reader_.object_colon(); !colon) return failed(std::move(colon.error()));
      if (!value()) return false;
      Pending& member = pending_.back();
      member.key_at = key_at;
      member.key_size = name.size();
      member.key_escaped = escaped;
    }
    const std::size_t count = pending_.size() - base;
    const Pending* entries = pending_.data() + base;
    const std::size_t kept =
        member_order(count, [&](std::size_t i) { return key_of(entries[i]); }, order_);
    std::vector<Member> members;
    members.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
      Pending& entry = pending_[base + order_[i]];
      members.push_back(Member{std::string(key_of(entry)), std::move(entry.value)});
    }
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(base), pending_.end());
    escaped_keys_.resize(escaped_base);
    pending_.emplace_back(Object::from_members(std::move(members)));
    return true;
  }

  TextReader& reader_;
  std::string_view text_;
  std::vector<Pending> pending_;
  std::string escaped_keys_;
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
