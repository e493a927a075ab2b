#include "json/value.h"

#include <algorithm>
#include <cstdint>

#include "json/member_order.h"

namespace tavro::json {
namespace {

struct KeyOrder {
  bool operator()(const Member& m, std::string_view key) const { return key_less(m.key, key); }
};

bool strictly_sorted(const std::vector<Member>& members) {
  for (std::size_t i = 1; i < members.size(); ++i) {
    if (!key_less(members[i - 1].key, members[i].key)) return false;
  }
  return true;
}

// Moves the members into `out` in the order an object keeps them.
void move_sorted(std::vector<Member>& members, std::vector<Member>& out) {
  std::vector<std::uint32_t> order;
  const std::size_t kept =
      member_order(members.size(), [&](std::size_t i) -> std::string_view { return members[i].key; }, order);
  for (std::size_t i = 0; i < kept; ++i) out.push_back(std::move(members[order[i]]));
}

}  // namespace

Object Object::from_members(std::vector<Member> members) {
  Object object;
  // Texts mostly give keys already sorted and unique; only sort when they are not.
  if (strictly_sorted(members)) {
    object.members_ = std::move(members);
  } else {
    object.members_.reserve(members.size());
    move_sorted(members, object.members_);
  }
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
