/*
 * Keeps secrets in the desktop's Secret Service through libsecret's blocking calls. Each operation
 * turns its attributes into a GLib hash table, passes it with the schema built in the constructor,
 * and converts a GError into an error text. Smart pointers with GLib deleters free the table and
 * the error on each return path.
 */
#include <libsecret/secret.h>

#include "platform/secret_store/secret_store.h"

namespace tavro::platform {
namespace {

struct ErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct TableDeleter {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using UniqueError = std::unique_ptr<GError, ErrorDeleter>;
using UniqueTable = std::unique_ptr<GHashTable, TableDeleter>;

// Accepts null: store may fail with no error set, and then the general text is used.
std::string message_of(const GError* error) {
  return error && error->message ? std::string(error->message) : std::string("unknown Secret Service error");
}

// The table borrows the map's texts: it must not outlive `attributes`.
UniqueTable table_of(const SecretAttributes& attributes) {
  // Made without destroy functions, so releasing the table leaves the borrowed strings alone. The
  // casts below only satisfy GLib's non-const signature.
  UniqueTable table(g_hash_table_new(g_str_hash, g_str_equal));
  for (const auto& [name, value] : attributes)
    g_hash_table_insert(table.get(), const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
  return table;
}

class LibsecretStore : public SecretStore {
 public:
  LibsecretStore(std::string schema_name, std::vector<std::string> attribute_names)
      : schema_name_(std::move(schema_name)), names_(std::move(attribute_names)) {
    // Built once and only read afterwards, so calls from several threads share it.
    schema_.name = schema_name_.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    // SecretSchema has room for 32 attributes, and names past that are ignored. Three names fill
    // entries 0 to 2; the null name in entry 3 ends the list.
    for (std::size_t i = 0; i < names_.size() && i < 32; ++i) {
      schema_.attributes[i].name = names_[i].c_str();
      schema_.attributes[i].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    }
  }

  std::expected<std::optional<std::string>, std::string> lookup(const SecretAttributes& attributes) override {
    auto table = table_of(attributes);
    GError* raw = nullptr;
    gchar* found = secret_password_lookupv_sync(&schema_, table.get(), nullptr, &raw);
    UniqueError error(raw);
    if (error) return std::unexpected(message_of(error.get()));
    // Null without an error means that no item matched, which is a result and not a failure.
    if (!found) return std::optional<std::string>{};
    // Copied first, because the buffer belongs to libsecret and is released by its own free
    // function.
    std::string secret(found);
    secret_password_free(found);
    return std::optional<std::string>(std::move(secret));
  }

  std::expected<void, std::string> store(const std::string& label, const SecretAttributes& attributes,
                                         const std::string& secret) override {
    auto table = table_of(attributes);
    GError* raw = nullptr;
    gboolean ok = secret_password_storev_sync(&schema_, table.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                              secret.c_str(), nullptr, &raw);
    UniqueError error(raw);
    if (error || !ok) return std::unexpected(message_of(error.get()));
    return {};
  }

  std::expected<void, std::string> clear(const SecretAttributes& attributes) override {
    auto table = table_of(attributes);
    GError* raw = nullptr;
    // The return value is ignored because it is also false when nothing matched; only an error
    // counts as failure.
    secret_password_clearv_sync(&schema_, table.get(), nullptr, &raw);
    UniqueError error(raw);
    if (error) return std::unexpected(message_of(error.get()));
    return {};
  }

 private:
  std::string schema_name_;
  std::vector<std::string> names_;
  // Points into schema_name_ and names_, so those must not change after construction. The braces
  // zero it, which leaves unused attribute names null.
  SecretSchema schema_{};
};

}  // namespace

std::unique_ptr<SecretStore> make_libsecret_store(std::string schema_name, std::vector<std::string> attribute_names) {
  return std::make_unique<LibsecretStore>(std::move(schema_name), std::move(attribute_names));
}

}  // namespace tavro::platform
