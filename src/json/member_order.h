#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "json/compact_string.h"

namespace tavro::json {

// Byte order of key texts, as objects keep their members ("Z" before "a"). Keys are
// mostly short and differ early, so a plain loop beats a call to memcmp.
inline bool key_less(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}
inline bool key_less(const CompactString& a, const CompactString& b) noexcept { return ordered_before(a, b); }
inline bool key_equal(std::string_view a, std::string_view b) noexcept { return a == b; }
inline bool key_equal(const CompactString& a, const CompactString& b) noexcept { return same_text(a, b); }

// The order in which an object keeps `count` members given in text order, whose keys
// `key(i)` gives (texts or views of them): their indices sorted by key, of each run
// of equal keys only the last given. Returns how many indices it left at the front
// of `order`.
//
// Guaranteed: `key` is called only with indices below `count`; `order` is resized to
// at least `count`. Works on indices, so callers move each member once.
template <class KeyOf>
std::size_t member_order(std::size_t count, const KeyOf& key, std::vector<std::uint32_t>& order) {
  if (order.size() < count) order.resize(count);
  std::uint32_t* const first = order.data();
  for (std::size_t i = 0; i < count; ++i) first[i] = static_cast<std::uint32_t>(i);
  bool sorted = true;
  for (std::size_t i = 1; i < count && sorted; ++i) sorted = key_less(key(i - 1), key(i));
  if (sorted) return count;
  auto less = [&](std::uint32_t a, std::uint32_t b) { return key_less(key(a), key(b)); };
  if (count <= 32) {
    // Insertion sort: stable, and quick for the few members objects mostly have.
    for (std::size_t i = 1; i < count; ++i) {
      const std::uint32_t current = first[i];
      std::size_t j = i;
      for (; j > 0 && less(current, first[j - 1]); --j) first[j] = first[j - 1];
      first[j] = current;
    }
  } else {
    std::stable_sort(first, first + count, less);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count && key_equal(key(first[i + 1]), key(first[i]))) continue;
    first[kept++] = first[i];
  }
  return kept;
}

}  // namespace tavro::json
