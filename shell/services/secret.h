// The "secret" service: the one protected item of the signed-in session,
// "tavro.auth.session.v2", in the desktop keyring. Pages call "get" (the
// item's text, or null), "set" {secret, issuer} and "delete".
//
// Guaranteed: the item is found by the application's id, its data folder
// and the item's name, so two installations with their own data folders
// never read each other's session; the issuing base URL is kept on the item
// as an attribute; the secret is never logged. Every call is answered off
// the main thread (the keyring is a D-Bus round trip, and may prompt).
// Errors are the keyring's own text; without a keyring every call fails
// with it.
// Thread rule: call() on the main thread; the keyring calls run on the
// blocking pool.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/secret_store/secret_store.h"
#include "shell/builder.h"

namespace shell::services {

class SecretService : public Service {
 public:
  static constexpr std::string_view kName = "secret";
  static constexpr std::string_view kItemName = "tavro.auth.session.v2";
  using MakeStore = std::function<std::shared_ptr<tavro::platform::SecretStore>()>;

  // `make_store` runs in init.
  explicit SecretService(MakeStore make_store) : make_store_(std::move(make_store)) {}

  std::string_view name() const override { return kName; }
  std::expected<void, std::string> init(AppHandle& app) override;
  bool call(PluginCall& call) override;

  // The attributes that name the item of this installation.
  tavro::platform::SecretAttributes item_attributes() const { return attributes_; }

 private:
  MakeStore make_store_;
  std::shared_ptr<tavro::platform::SecretStore> store_;
  tavro::platform::SecretAttributes attributes_;
};

// The store of the program: libsecret under the application's schema.
std::shared_ptr<tavro::platform::SecretStore> make_keyring_secret_store();

}  // namespace shell::services
