#include "json/value.h"

#include <algorithm>

namespace tavro::json {
namespace {

bool key_less(const Member& a, const Member& b) { return a.key < b.key; }

struct KeyOrder {
  bool operator()(const Member& m, std::string_view key) const { return std::string_view(m.key) < key; }
};

}  // namespace

Object Object::from_members(std::vector<Member> members) {
  Object object;
  // Texts mostly give keys already sorted and unique; only sort when they are not.
  const bool strictly_sorted =
      std::adjacent_find(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return !(a.key < b.key); }) == members.end();
  if (!strictly_sorted) {
    std::stable_sort(members.begin(), members.end(), key_less);
    // Keep the last of each run of equal keys.
    std::vector<Member> unique;
    unique.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
      unique.push_back(std::move(members[i]));
    }
    members = std::move(unique);
  }
  object.members_ = std::move(members);
  return object;
}

const Value* Object::find(std::string_view key) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyOrder{});
  return it != members_.end() && it->key == key ? &it->value : nullptr;
}

Value* Object::find(std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyOrder{});
  return it != members_.end() && it->key == key ? &it->value : nullptr;
}

void Object::insert_or_assign(std::string key, Value value) {
  auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), KeyOrder{});
  if (it != members_.end() && it->key == key) {
    it->value = std::move(value);
  } else {
    members_.insert(it, Member{std::move(key), std::move(value)});
  }
}

}  // namespace tavro::json
