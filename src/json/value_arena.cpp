/*
 * Lays a parsed document's texts, arrays and objects end to end in a linked list of chunks and
 * hands that list to the root value. Each builder call returns two words in a Value's own layout,
 * so children are built first and their words are then copied into the parent's block. Containers
 * record the first chunk's address, which is how a change made deep in the document reaches the
 * one `changed` flag. Until finish() passes the chunks on, the builder's destructor frees them.
 */
#include "json/value_arena.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tavro::json::detail {
namespace {

// Rounded up to a multiple of 16: a 24-byte header takes 32.
constexpr std::size_t header_bytes = (sizeof(ArenaChunk) + 15) / 16 * 16;
constexpr std::size_t smallest_chunk = 256;
constexpr std::size_t largest_chunk = std::size_t{1} << 20;

ArenaChunk* new_chunk(std::size_t bytes) {
  auto* chunk = static_cast<ArenaChunk*>(::operator new(bytes));
  chunk->next = nullptr;
  chunk->size = bytes;
  chunk->changed = false;
  return chunk;
}

}  // namespace

void free_arena(ArenaChunk* first) noexcept {
  while (first != nullptr) {
    ArenaChunk* next = first->next;
    ::operator delete(first);
    first = next;
  }
}

void mark_changed(const BlockHeader* block) noexcept {
  // Requires an arena block: only there is the capacity field, without its top bit, the first
  // chunk's address.
  reinterpret_cast<ArenaChunk*>(block->capacity & ~BlockHeader::arena_bit)->changed = true;
}

std::string_view text_view(const Words& text) noexcept { return ArenaBuilder::view(text); }

std::string_view ArenaBuilder::view(const Words& text) noexcept {
  // The view of an inline text points into `text` itself, so it lasts only as long as those words
  // stay in place.
  if (inline_text(text)) return {reinterpret_cast<const char*>(&text), static_cast<std::size_t>(text.second >> 56)};
  return {reinterpret_cast<const char*>(text.first), static_cast<std::size_t>(text.second & CompactString::size_mask)};
}

void* ArenaBuilder::allocate(std::size_t bytes) {
  bytes = (bytes + 7) & ~std::size_t{7};
  if (static_cast<std::size_t>(end_ - at_) < bytes) {
    // A block larger than the next chunk gets one of its own, which goes behind
    // the current chunk so the current one keeps its room.
    const std::size_t chunk_bytes = std::clamp(next_chunk_, smallest_chunk, largest_chunk);
    const std::size_t wanted = header_bytes + bytes;
    ArenaChunk* chunk = new_chunk(std::max(wanted, chunk_bytes));
    if (first_ == nullptr) {
      first_ = chunk;
    } else {
      // Linked in after last_, never ahead of first_, whose address earlier containers already
      // hold.
      chunk->next = last_->next;
      last_->next = chunk;
      if (wanted > chunk_bytes) return reinterpret_cast<char*>(chunk) + header_bytes;
    }
    last_ = chunk;
    // For a 100-byte text the sizes run 256 (200 raised to the minimum), 512, 1024 and so on,
    // until the clamp holds them at 1 MiB.
    next_chunk_ = 2 * chunk_bytes;
    at_ = reinterpret_cast<char*>(chunk) + header_bytes;
    end_ = reinterpret_cast<char*>(chunk) + chunk->size;
  }
  void* block = at_;
  at_ += bytes;
  return block;
}

Words ArenaBuilder::long_text(std::string_view bytes) {
  const std::size_t n = bytes.size();
  if (n > CompactString::size_mask) throw std::length_error("JSON text too long");
  char* at = static_cast<char*>(allocate(n));
  std::memcpy(at, bytes.data(), n);
  return {reinterpret_cast<std::uint64_t>(at),
          static_cast<std::uint64_t>(n) | CompactString::arena_bit |
              (std::uint64_t{CompactString::long_tag} << 56)};
}

Words ArenaBuilder::array(const Words* items, std::size_t count) {
  if (count == 0) return {0, std::uint64_t{Value::tag_array} << 56};
  auto* block = static_cast<BlockHeader*>(allocate(sizeof(BlockHeader) + count * sizeof(Value)));
  block->size = count;
  // Read after allocate(), which may just have created the first chunk.
  block->capacity = BlockHeader::arena_bit | reinterpret_cast<std::uintptr_t>(first_);
  std::memcpy(static_cast<void*>(block + 1), items, count * sizeof(Value));
  return {reinterpret_cast<std::uint64_t>(block), std::uint64_t{Value::tag_array} << 56};
}

Words ArenaBuilder::object(const Words* keys, const Words* values, const std::uint32_t* order, std::size_t count) {
  if (count == 0) return {0, std::uint64_t{Value::tag_object} << 56};
  auto* block = static_cast<BlockHeader*>(allocate(sizeof(BlockHeader) + count * sizeof(Member)));
  block->size = count;
  block->capacity = BlockHeader::arena_bit | reinterpret_cast<std::uintptr_t>(first_);
  auto* to = reinterpret_cast<Words*>(block + 1);
  for (std::size_t i = 0; i < count; ++i) {
    // With order {2, 0}, member 0 comes from index 2 and member 1 from index 0; index 1 is
    // dropped.
    to[2 * i] = keys[order[i]];
    to[2 * i + 1] = values[order[i]];
  }
  return {reinterpret_cast<std::uint64_t>(block), std::uint64_t{Value::tag_object} << 56};
}

Value ArenaBuilder::finish(const Words& root) {
  Value document;
  document.set_words(root.first, root.second);
  const std::uint8_t tag = document.tag();
  const bool container = tag == Value::tag_array || tag == Value::tag_object;
  // The address shares its word with document_bit and the tag, so it must fit in 48 bits. Empty
  // containers have no block and need no arena.
  if (container && root.first != 0 && (reinterpret_cast<std::uintptr_t>(first_) & ~Value::arena_address_mask) == 0) {
    document.set_word(1, root.second | Value::document_bit | reinterpret_cast<std::uintptr_t>(first_));
    first_ = nullptr;
    return document;
  }
  // Anything else leaves the arena: a copy of it in ordinary blocks (the bits stay
  // borrowed until then, so the copy reads them before the arena goes).
  Value owned(document);
  // Nulled so that its destructor leaves the arena blocks alone; the builder still owns them.
  document.set_tag(Value::tag_null);
  return owned;
}

}  // namespace tavro::json::detail
