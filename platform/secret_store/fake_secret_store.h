// FakeSecretStore: the SecretStore face over a map in memory, for tests:
// items found by a subset of their attributes as the keyring finds them,
// and a failure text that every call answers while it is set.
// Thread rule: any thread (one lock).
#pragma once

#include <mutex>
#include <vector>

#include "platform/secret_store/secret_store.h"

namespace tavro::platform {

class FakeSecretStore : public SecretStore {
 public:
  struct Item {
    std::string label;
    SecretAttributes attributes;
    std::string secret;
  };

  std::expected<std::optional<std::string>, std::string> lookup(const SecretAttributes& attributes) override {
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return std::unexpected(failure_);
    for (const auto& item : items_)
      if (matches(item, attributes)) return std::optional<std::string>(item.secret);
    return std::optional<std::string>{};
  }
  std::expected<void, std::string> store(const std::string& label, const SecretAttributes& attributes,
                                         const std::string& secret) override {
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return std::unexpected(failure_);
    std::erase_if(items_, [&](const Item& item) { return matches(item, attributes); });
    items_.push_back({label, attributes, secret});
    return {};
  }
  std::expected<void, std::string> clear(const SecretAttributes& attributes) override {
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return std::unexpected(failure_);
    std::erase_if(items_, [&](const Item& item) { return matches(item, attributes); });
    return {};
  }

  void fail_with(std::string text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  }
  std::vector<Item> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  static bool matches(const Item& item, const SecretAttributes& wanted) {
    for (const auto& [name, value] : wanted) {
      auto found = item.attributes.find(name);
      if (found == item.attributes.end() || found->second != value) return false;
    }
    return true;
  }

  mutable std::mutex mutex_;
  std::vector<Item> items_;
  std::string failure_;
};

}  // namespace tavro::platform
