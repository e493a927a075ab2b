/*
 * Stores an array or object as one pointer to a block: a header with size and capacity, then the
 * items; an empty container may have no block. Blocks come from the heap or lie in a document's
 * arena, and the helpers check which before they free one or hand it over. Objects keep their
 * members sorted by key without repeats, which lookup, insertion and comparison rely on. Value
 * picks by its tag between containers, long texts and plain words, and frees the arena when it
 * holds a document.
 */
#include "json/value.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "json/member_order.h"
#include "json/value_arena.h"

namespace tavro::json {
namespace {

using detail::BlockHeader;

// Items start right after the header, so its size must be a multiple of their alignment, or the
// first item would be misaligned.
static_assert(sizeof(BlockHeader) % alignof(Member) == 0 && sizeof(BlockHeader) % alignof(Value) == 0);

// A block for `capacity` items of `item_size` bytes, holding none yet.
BlockHeader* new_block(std::size_t capacity, std::size_t item_size) {
  auto* block = static_cast<BlockHeader*>(::operator new(sizeof(BlockHeader) + capacity * item_size));
  block->size = 0;
  block->capacity = capacity;
  return block;
}

template <class Item>
Item* items(BlockHeader* block) noexcept {
  return reinterpret_cast<Item*>(block + 1);
}

// Destroys the block's items and frees it, unless the block lies in an arena,
// which frees it with the document.
template <class Item>
void free_block(BlockHeader* block) noexcept {
  if (block == nullptr) return;
  Item* first = items<Item>(block);
  // Runs for arena blocks too, because an item may own heap memory of its own.
  for (std::size_t i = 0; i < block->size; ++i) first[i].~Item();
  if (!block->in_arena()) ::operator delete(block);
}

// A block holding copies of the other block's items.
template <class Item>
BlockHeader* copy_block(const BlockHeader* other) {
  if (other == nullptr || other->size == 0) return nullptr;
  BlockHeader* block = new_block(other->size, sizeof(Item));
  const Item* from = reinterpret_cast<const Item*>(other + 1);
  Item* to = items<Item>(block);
  try {
    // The block's own size is the loop counter, so when a copy throws it counts exactly the items
    // built, and free_block destroys those and no more.
    for (; block->size < other->size; ++block->size) new (to + block->size) Item(from[block->size]);
  } catch (...) {
    free_block<Item>(block);
    throw;
  }
  return block;
}

// Moves the items into a block of `capacity`, which frees the old one.
template <class Item>
BlockHeader* regrow(BlockHeader* block, std::size_t capacity) {
  BlockHeader* grown = new_block(capacity, sizeof(Item));
  if (block != nullptr) {
    Item* from = items<Item>(block);
    Item* to = items<Item>(grown);
    for (std::size_t i = 0; i < block->size; ++i) {
      new (to + i) Item(std::move(from[i]));
      from[i].~Item();
    }
    grown->size = block->size;
    if (!block->in_arena()) ::operator delete(block);
  }
  return grown;
}

// The block a moved-from container gives up: its own when it owns it (the
// source left empty), a copy when it lies in a document's arena, which must
// never be pointed into from outside the document.
template <class Item>
BlockHeader* take_block(BlockHeader*& from) {
  if (detail::in_arena(from)) return copy_block<Item>(from);
  return std::exchange(from, nullptr);
}

// A move assignment of a container's block. The source is taken before the
// old block goes, as the source may live inside it.
template <class Item>
void move_assign_block(BlockHeader*& to, BlockHeader*& from) {
  BlockHeader* taken = take_block<Item>(from);
  // When a heap block is assigned to itself, take_block has already nulled the pointer, so nothing
  // is freed here and the block is put back.
  if (taken != to) free_block<Item>(to);
  to = taken;
}

struct KeyOrder {
  bool operator()(const Member& m, std::string_view key) const { return key_less(m.key.view(), key); }
};

}  // namespace

// Arrays.

Array::Array(std::initializer_list<Value> values) {
  reserve(values.size());
  for (const Value& v : values) emplace_back(v);
}

Array::Array(const Array& other) : block_(copy_block<Value>(other.block_)) {}

Array::Array(Array&& other) noexcept : block_(take_block<Value>(other.block_)) {}

Array& Array::operator=(const Array& other) {
  // The copy is complete before the old items go, so a throw leaves this array as it was, and the
  // source may live inside it.
  if (this != &other) *this = Array(other);
  return *this;
}

Array& Array::operator=(Array&& other) noexcept {
  move_assign_block<Value>(block_, other.block_);
  return *this;
}

Array::~Array() { free_block<Value>(block_); }

Value& Array::at(std::size_t i) {
  if (i >= size()) throw std::out_of_range("json::Array::at");
  return data()[i];
}

const Value& Array::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("json::Array::at");
  return data()[i];
}

void Array::reserve(std::size_t wanted) {
  if (wanted > capacity()) block_ = regrow<Value>(block_, wanted);
}

// At least doubles, so repeated appends seldom move the items: from capacity 4, a wish for 5 gives
// 8 and a wish for 20 gives 20.
void Array::grow(std::size_t wanted) { reserve(std::max(wanted, 2 * capacity())); }

// Requires an element: an empty array may have no block, and a size of 0 would wrap round.
void Array::pop_back() noexcept {
  data()[block_->size - 1].~Value();
  --block_->size;
}

void Array::clear() noexcept {
  if (block_ == nullptr) return;
  Value* first = data();
  for (std::size_t i = 0; i < block_->size; ++i) first[i].~Value();
  block_->size = 0;
}

bool operator==(const Array& a, const Array& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// Objects.

Object::Object(const Object& other) : block_(copy_block<Member>(other.block_)) {}

Object::Object(Object&& other) noexcept : block_(take_block<Member>(other.block_)) {}

Object& Object::operator=(const Object& other) {
  if (this != &other) *this = Object(other);
  return *this;
}

Object& Object::operator=(Object&& other) noexcept {
  move_assign_block<Member>(block_, other.block_);
  return *this;
}

Object::~Object() { free_block<Member>(block_); }

Object Object::from_members(std::vector<Member> members) {
  std::vector<std::uint32_t> order;
  // Fills order with the indexes of the members to keep, by rising key, and returns their number:
  // keys b, a give the order 1, 0.
  const std::size_t kept =
      member_order(members.size(), [&](std::size_t i) -> const CompactString& { return members[i].key; }, order);
  return take_ordered(members.data(), order.data(), kept);
}

Object Object::take_ordered(Member* members, const std::uint32_t* order, std::size_t count) {
  Object object;
  if (count == 0) return object;
  object.block_ = new_block(count, sizeof(Member));
  Member* to = object.data();
  for (std::size_t i = 0; i < count; ++i) {
    Member& from = members[order[i]];
    assert(i == 0 || key_less(to[i - 1].key, from.key));
    new (to + i) Member{std::move(from.key), std::move(from.value)};
    object.block_->size = i + 1;
  }
  return object;
}

const Value* Object::find(std::string_view key) const {
  // Stops at the first key not less than the wanted one, which may be another key: a search for b
  // among a and c stops at c, and the result is null.
  const Member* it = std::lower_bound(begin(), end(), key, KeyOrder{});
  return it != end() && it->key == key ? &it->value : nullptr;
}

Value* Object::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Object&>(*this).find(key));
}

void Object::insert_or_assign(std::string_view key, Value value) {
  Member* first = data();
  Member* it = std::lower_bound(first, first + size(), key, KeyOrder{});
  if (it != first + size() && it->key == key) {
    it->value = std::move(value);
    return;
  }
  const auto at = static_cast<std::size_t>(it - first);
  // Built before the block can be replaced, since the key may be a view into text this object
  // holds.
  Member made{CompactString(key), std::move(value)};
  if (size() == capacity()) block_ = regrow<Member>(block_, std::max<std::size_t>(4, 2 * size()));
  Member* members = data();
  const std::size_t n = block_->size;
  if (at == n) {
    new (members + n) Member(std::move(made));
  } else {
    // The slot past the end is raw memory and needs construction; the others hold live members and
    // are assigned, from the back so that none is overwritten before it has moved. Putting b into
    // a, c, d moves d to slot 3 and c to slot 2, then b goes into slot 1.
    new (members + n) Member(std::move(members[n - 1]));
    for (std::size_t i = n - 1; i > at; --i) members[i] = std::move(members[i - 1]);
    members[at] = std::move(made);
  }
  ++block_->size;
}

// Members are sorted by key, so the order in which they were added makes no difference.
bool operator==(const Object& a, const Object& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// Values.

Value::Value(const Value& other) { copy_from(other); }

// Expects bytes that hold no live value. Containers and long texts are copied through their own
// constructors, as copied words would leave two owners of one block; other values are complete in
// the two words.
void Value::copy_from(const Value& other) {
  switch (other.tag()) {
    case tag_array: new (bytes_) Array(other.as_array()); set_tag(tag_array); return;
    case tag_object: new (bytes_) Object(other.as_object()); set_tag(tag_object); return;
    case CompactString::long_tag: new (bytes_) CompactString(other.text()); return;
    default: set_words(other.word(0), other.word(1)); return;
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

void Value::release_block() noexcept {
  const std::uint64_t type_word = word(1);
  // (A long text's word has its own marks in these bits.)
  auto* arena = tag() >= tag_array && (type_word & document_bit) != 0
                    ? reinterpret_cast<detail::ArenaChunk*>(type_word & arena_address_mask)
                    : nullptr;
  // An unchanged document holds nothing but its arena.
  if (arena != nullptr && !arena->changed) {
    detail::free_arena(arena);
    return;
  }
  // In a changed document items may own heap blocks, so the whole tree is destroyed.
  switch (tag()) {
    case tag_array: std::launder(reinterpret_cast<Array*>(bytes_))->~Array(); break;
    case tag_object: std::launder(reinterpret_cast<Object*>(bytes_))->~Object(); break;
    default: std::launder(reinterpret_cast<CompactString*>(bytes_))->~CompactString(); break;
  }
  // Comes last, because the destructors above still read blocks inside the arena.
  if (arena != nullptr) detail::free_arena(arena);
}

bool operator==(const Value& a, const Value& b) {
  const Value::Type type = a.type();
  if (type != b.type()) return false;
  switch (type) {
    case Value::Type::null: return true;
    case Value::Type::boolean: return a.as_bool() == b.as_bool();
    case Value::Type::number: return a.as_number() == b.as_number();
    case Value::Type::string: return a.as_string() == b.as_string();
    case Value::Type::array: return a.as_array() == b.as_array();
    case Value::Type::object: break;
  }
  return a.as_object() == b.as_object();
}

}  // namespace tavro::json
