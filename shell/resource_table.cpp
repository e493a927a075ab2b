/*
 * Keeps shared resources under random ids, in one table per label. The operations on a table each
 * hold its lock while they touch the entries and report a poisoned lock as an error text.
 * ResourceTables makes a table on the first request for its label; its methods take no lock of
 * their own.
 */
#include "shell/resource_table.h"

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "shell/random_bytes.h"

namespace shell {

std::string invalid_resource_id(ResourceId id) { return fmt::format("The resource id {} is invalid.", id); }

ResourceId random_resource_id() {
  std::array<std::uint8_t, sizeof(ResourceId)> bytes{};
  fill_random(bytes, "a resource id");
  ResourceId id = 0;
  std::memcpy(&id, bytes.data(), sizeof id);
  return id;
}

std::expected<ResourceId, std::string> ResourceTable::add(std::shared_ptr<Resource> resource) {
  auto entries = entries_.lock();
  if (!entries) return std::unexpected(std::string(kPoisonedResourceTable));
  // Drawing, checking and inserting happen under one lock, so no other thread can take the id in
  // between. `draw_` must eventually give a free id for the loop to end.
  ResourceId id = draw_();
  while ((*entries)->contains(id)) id = draw_();
  (*entries)->emplace(id, std::move(resource));
  return id;
}

std::expected<std::shared_ptr<Resource>, std::string> ResourceTable::find(ResourceId id) {
  auto entries = entries_.lock();
  if (!entries) return std::unexpected(std::string(kPoisonedResourceTable));
  auto it = (*entries)->find(id);
  if (it == (*entries)->end()) return std::unexpected(invalid_resource_id(id));
  // The caller gets its own share, so the resource outlives a later close.
  return it->second;
}

std::expected<void, std::string> ResourceTable::close(ResourceId id) {
  // Declared outside the block to outlive the guard: a destructor that called back into this table
  // would otherwise lock the mutex twice.
  std::shared_ptr<Resource> released;
  {
    auto entries = entries_.lock();
    if (!entries) return std::unexpected(std::string(kPoisonedResourceTable));
    auto it = (*entries)->find(id);
    if (it == (*entries)->end()) return std::unexpected(invalid_resource_id(id));
    // The object's own release runs after the lock is given back.
    released = std::move(it->second);
    (*entries)->erase(it);
  }
  return {};
}

std::expected<std::size_t, std::string> ResourceTable::size() {
  auto entries = entries_.lock();
  if (!entries) return std::unexpected(std::string(kPoisonedResourceTable));
  return (*entries)->size();
}

std::shared_ptr<ResourceTable> ResourceTables::of(std::string_view label) {
  auto it = tables_.find(label);
  if (it == tables_.end()) it = tables_.emplace(std::string(label), std::make_shared<ResourceTable>()).first;
  return it->second;
}

// Gives up only the map's share; a call still holding the table can go on using it. An unknown
// label does nothing.
void ResourceTables::drop(std::string_view label) {
  if (auto it = tables_.find(label); it != tables_.end()) tables_.erase(it);
}

}  // namespace shell
