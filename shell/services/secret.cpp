/*
 * Keeps one secret per installation in the desktop keyring. init fixes the attributes that
 * identify the item; call checks the arguments on the main thread and then moves the keyring work
 * to the blocking pool, where the page's call is answered. The issuer is stored with the item but
 * is not part of what finds it.
 */
#include "shell/services/secret.h"

#include "shell/app_handle.h"
#include "shell/context.h"
#include "shell/plugin_call.h"
#include "shell/pools.h"

namespace shell::services {

namespace {
constexpr std::string_view kSchema = "com.brantoric.tavrodesktop.Session";
constexpr std::string_view kLabel = "Tavro sign-in session";
}  // namespace

std::shared_ptr<tavro::platform::SecretStore> make_keyring_secret_store() {
  // The schema must declare the name of every attribute that init and "set" put on the item.
  return tavro::platform::make_libsecret_store(std::string(kSchema), {"application", "data-folder", "item", "issuer"});
}

std::expected<void, std::string> SecretService::init(AppHandle& app) {
  // With an empty maker the store stays null and init still succeeds; the calls are then rejected
  // one by one in the task.
  store_ = make_store_ ? make_store_() : nullptr;
  attributes_ = {{"application", app.context().identifier},
                 {"data-folder", app.app_data_dir().string()},
                 {"item", std::string(kItemName)}};
  return {};
}

bool SecretService::call(PluginCall& call) {
  const std::string op = call.operation;
  if (op != "get" && op != "set" && op != "delete") return false;
  auto args = call.args();
  if (!args) {
    call.reject(args.error());
    return true;
  }
  // A copy, so the issuer of one "set" does not stay in attributes_ and narrow later lookups.
  auto attributes = attributes_;
  std::string secret;
  if (op == "set") {
    auto text = text_arg(*args, op, "secret");
    auto issuer = text_arg(*args, op, "issuer");
    if (!text || !issuer) {
      call.reject(!text ? text.error() : issuer.error());
      return true;
    }
    // Moved out only after both arguments are known to be present.
    secret = std::move(*text);
    attributes["issuer"] = std::move(*issuer);
  }
  // The store outlives the task: the task holds it.
  call.app->pools().spawn_blocking([store = store_, call, op, attributes = std::move(attributes),
                                    secret = std::move(secret)]() {
    if (!store) return call.reject("Secret Service unavailable");
    if (op == "get") {
      auto found = store->lookup(attributes);
      if (!found) return call.reject(found.error());
      return call.resolve(*found ? Json(**found) : Json(nullptr));
    }
    // A set replaces the item whatever issuer it had: clear by the item's
    // own attributes first, then store with the new issuer.
    auto base = attributes;
    // "get" and "delete" carry no issuer, so this changes something only for "set".
    base.erase("issuer");
    auto done = store->clear(base);
    // Nothing is stored when the clear failed; that error is answered instead.
    if (done && op == "set") done = store->store(std::string(kLabel), attributes, secret);
    if (!done) return call.reject(done.error());
    call.resolve(Json(nullptr));
  });
  return true;
}

}  // namespace shell::services
