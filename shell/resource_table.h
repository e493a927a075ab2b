// The resources a page holds by id: one table per web view, mapping an
// unsigned 32-bit id to a shared object of one kind (a found update, a
// downloaded package). A page names an entry by its id in later calls and
// closes it with "plugin:resources|close"; every entry goes with its web
// view.
//
// Guaranteed: ids are drawn from the kernel's random generator and never
// name two live entries of a table; get() finds an entry only by its exact
// kind. Each operation holds the table's lock for itself alone and never
// across other work. A holder that left by an exception poisons the lock:
// every later operation then fails with kPoisonedResourceTable.
// Threads: a table may be used from any thread; ResourceTables from the
// main thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

#include "shell/poison_mutex.h"

namespace shell {

using ResourceId = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
  // The kind's full name, for logs ("karvo_plugin_updater::updater::Update").
  virtual std::string_view resource_name() const = 0;
};

inline constexpr std::string_view kPoisonedResourceTable = "poisoned window resources table";

// "The resource id {id} is invalid."
std::string invalid_resource_id(ResourceId id);

// A random id from getrandom().
ResourceId random_resource_id();

class ResourceTable {
 public:
  using IdSource = std::function<ResourceId()>;

  // `draw` gives candidate ids (tests give their own).
  explicit ResourceTable(IdSource draw = random_resource_id) : draw_(std::move(draw)) {}

  // Stores the object under a new id; while a drawn id is taken, another
  // is drawn.
  std::expected<ResourceId, std::string> add(std::shared_ptr<Resource> resource);

  // The entry under `id` when it holds a T; the entry stays.
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> get(ResourceId id) {
    auto found = find(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Resource& held = **found;
    if (typeid(held) != typeid(T)) return std::unexpected(invalid_resource_id(id));
    return std::static_pointer_cast<T>(std::move(*found));
  }

  // Removes the entry under `id` (of any kind) and releases the table's
  // reference to it.
  std::expected<void, std::string> close(ResourceId id);

  std::expected<std::size_t, std::string> size();

 private:
  std::expected<std::shared_ptr<Resource>, std::string> find(ResourceId id);

  IdSource draw_;
  PoisonMutex<std::unordered_map<ResourceId, std::shared_ptr<Resource>>> entries_;
};

// The web views' tables by window label.
class ResourceTables {
 public:
  // The table of the web view `label`, made on first use.
  std::shared_ptr<ResourceTable> of(std::string_view label);
  // The web view `label` is gone: its table leaves here, and its entries go
  // once no call in flight holds the table any more.
  void drop(std::string_view label);

 private:
  std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>> tables_;
};

}  // namespace shell
