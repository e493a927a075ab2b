// SecretStore: one protected item of this user in the desktop keyring (the
// Secret Service over D-Bus: gnome-keyring, KWallet), found by its
// attributes. make_libsecret_store gives the real one; FakeSecretStore
// (fake_secret_store.h) keeps items in memory for tests.
//
// Guaranteed: an item is found by all the attributes of the lookup (it may
// carry more); storing with the same lookup attributes replaces the item;
// the secret is never logged. Errors are one line of text, the keyring's
// own ("Cannot autolaunch D-Bus without X11 $DISPLAY", "The name
// org.freedesktop.secrets was not provided by any .service files").
// Not guaranteed: that the keyring is unlocked without asking the user.
// Thread rule: the calls block on D-Bus: never on the main thread. One
// store may be used from several threads.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro::platform {

using SecretAttributes = std::map<std::string, std::string>;

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret of the item with these attributes, or nothing.
  virtual std::expected<std::optional<std::string>, std::string> lookup(const SecretAttributes& attributes) = 0;
  // Stores (or replaces) the item: its label, attributes and secret.
  virtual std::expected<void, std::string> store(const std::string& label, const SecretAttributes& attributes,
                                                 const std::string& secret) = 0;
  // Removes every item with these attributes; none is no error.
  virtual std::expected<void, std::string> clear(const SecretAttributes& attributes) = 0;
};

// The Secret Service through libsecret, under the schema `schema_name`
// with the text attributes `attribute_names` (at most 32); a call may give
// any of them. The lookup attributes name the item; an attribute given only
// when storing (the issuer) is kept on the item too.
std::unique_ptr<SecretStore> make_libsecret_store(std::string schema_name, std::vector<std::string> attribute_names);

}  // namespace tavro::platform
