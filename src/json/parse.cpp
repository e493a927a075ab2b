#include "json/parse.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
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

// The objects of a document mostly repeat a few shapes (the same keys in the same
// order), so the member order of the last two shapes of each key count is kept and
// reused when an object's key words match one. Inline keys match by their words
// alone; a long key's words hold its address, so it never matches another.
class OrderMemo {
 public:
  static constexpr std::size_t max_keys = 12;

  // The remembered order (and how many it keeps) for `count` keys, or nullptr.
  const std::uint32_t* find(const Words* keys, std::size_t count, std::size_t& kept) const {
    if (count > max_keys || entries_.empty()) return nullptr;
    for (const Entry& e : entries_[count]) {
      if (e.count != count) continue;
      bool same = true;
      for (std::size_t i = 0; i < count && same; ++i) {
        same = e.keys[i].first == keys[i].first && e.keys[i].second == keys[i].second;
      }
      if (same) {
        kept = e.kept;
        return e.order;
      }
    }
    return nullptr;
  }

  void remember(const Words* keys, std::size_t count, const std::uint32_t* order, std::size_t kept) {
    if (count > max_keys) return;
    if (entries_.empty()) entries_.resize(max_keys + 1);
    Slot& slot = entries_[count];
    Entry& e = slot[next_[count]];
    next_[count] ^= 1;
    e.count = count;
    e.kept = kept;
    std::copy(keys, keys + count, e.keys);
    std::copy(order, order + kept, e.order);
  }

 private:
  struct Entry {
    std::size_t count = 0;  // 0: empty
    std::size_t kept = 0;
    Words keys[max_keys];
    std::uint32_t order[max_keys];
  };
  using Slot = std::array<Entry, 2>;
  std::vector<Slot> entries_;  // by key count, made with the first object
  std::array<std::uint8_t, max_keys + 1> next_{};
};

// The builder's stacks of waiting words: words need no construction or
// destruction, so a count and a block serve, and going back to an earlier count
// is one store.
class WordStack {
 public:
  std::size_t size() const noexcept { return size_; }
  const Words* data() const noexcept { return words_.get(); }
  const Words& back() const noexcept { return words_[size_ - 1]; }
  void push_back(const Words& w) {
    if (size_ == capacity_) grow();
    words_[size_++] = w;
  }
  // Requires count <= size().
  void truncate(std::size_t count) noexcept { size_ = count; }

 private:
  void grow() {
    capacity_ = capacity_ == 0 ? 64 : 2 * capacity_;
    auto bigger = std::make_unique_for_overwrite<Words[]>(capacity_);
    std::copy_n(words_.get(), size_, bigger.get());
    words_ = std::move(bigger);
  }

  std::unique_ptr<Words[]> words_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Builds one document from the reader. Finished elements, keys and member values
// wait as plain words on stacks shared by all open arrays and objects until their
// container closes; then the container is made in the document's arena at its
// exact size and the waiting words are copied into it once. Recursion is bounded by
// the reader's depth limit, so the stacks stay small.
class Builder {
 public:
  explicit Builder(TextReader& reader) noexcept : reader_(reader), arena_(reader.text().size() - reader.offset()) {}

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
  bool value() { return value(reader_.peek()); }

  // The same when peek() has given `c`, the value's first byte.
  bool value(int c) {
    switch (c) {
      case '"': return text();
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
    if (starts_number(c)) return number();
    return failed(reader_.error_here(std::string(syntax::expected_value)));
  }

  static bool starts_number(int c) noexcept { return c == '-' || (c >= '0' && c <= '9'); }

  // Pushes the element or member value whose first byte is `c`: numbers and
  // texts, most of what documents hold, without the general dispatch.
  [[gnu::always_inline]] bool item(int c) {
    if (starts_number(c)) return number();
    if (c == '"') return text();
    return value(c);
  }

  [[gnu::always_inline]] bool text() {
    if (std::string_view plain; reader_.read_plain_string(plain)) {
      values_.push_back(arena_.text(plain));
      return true;
    }
    auto s = reader_.read_string();
    if (!s) return failed(std::move(s.error()));
    values_.push_back(arena_.text(*s));
    return true;
  }

  // Pushes the number ahead: numbers are most of what a large document holds, so
  // arrays take them here without the general dispatch.
  [[gnu::always_inline]] bool number() {
    Number n;
    if (!reader_.read_plain_number(n)) {
      if (auto ok = reader_.read_number_into(n); !ok) return failed(std::move(ok.error()));
    }
    values_.push_back(ArenaBuilder::number(n));
    return true;
  }

  bool array() {
    if (auto ok = reader_.begin_array(); !ok) return failed(std::move(ok.error()));
    const std::size_t base = values_.size();
    bool first = true;
    while (true) {
      int c = reader_.next_element(first);
      if (c == TextReader::array_closed) break;
      if (c < 0) {
        auto more = reader_.array_next(first);
        if (!more) return failed(std::move(more.error()));
        if (!*more) break;
        c = reader_.peek();
      }
      if (!item(c)) return false;
    }
    const Words made = arena_.array(values_.data() + base, values_.size() - base);
    values_.truncate(base);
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
      if (!item(reader_.peek())) return false;
    }
    const Words* keys = keys_.data() + key_base;
    const std::size_t count = keys_.size() - key_base;
    std::size_t kept = 0;
    const std::uint32_t* order = memo_.find(keys, count, kept);
    if (order == nullptr) {
      kept = member_order(count, [&](std::size_t i) -> const Words& { return keys[i]; }, order_);
      order = order_.data();
      memo_.remember(keys, count, order, kept);
    }
    const Words made = arena_.object(keys, values_.data() + base, order, kept);
    values_.truncate(base);
    keys_.truncate(key_base);
    values_.push_back(made);
    return true;
  }

  TextReader& reader_;
  ArenaBuilder arena_;
  WordStack values_;
  WordStack keys_;
  std::vector<std::uint32_t> order_;  // member_order's indices, kept for the next object
  OrderMemo memo_;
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
