/*
 * Decides whether a page may open a URL, and hands an admitted one to the desktop's handler. A
 * call passes through open_url, which reads the argument, needs a scheme GIO can parse, asks
 * opener_admits and only then launches. Refusals and launch failures come back as error text that
 * shown_text has shortened.
 */
#include "shell/services/opener.h"

#include <gio/gio.h>

#include <algorithm>

#include "base/debug_text.h"
#include "shell/plugin_call.h"
#include "shell/scope.h"

namespace shell {
namespace {

// An entry that is no object, or has no text under "url", matches nothing. The checks run in this
// order so that e["url"] is read only once it is known to exist.
bool any_match(const std::vector<ScopeValue>& entries, std::string_view url) {
  return std::any_of(entries.begin(), entries.end(), [&](const ScopeValue& e) {
    return e.is_object() && e.contains("url") && e["url"].is_string() &&
           UrlPattern(e["url"].get<std::string>()).matches(url);
  });
}

}  // namespace

bool opener_admits(const CallScopes& scopes, std::string_view url) {
  if (!scopes.has_service_scope || any_match(scopes.service.deny, url) || !any_match(scopes.service.allow, url))
    return false;
  if (scopes.operation.empty()) return true;
  // No early return on an allow: a later scope may still deny. With two scopes where the first
  // allows the URL and the second denies it, the answer is false. Scopes that neither allow nor
  // deny it also give false.
  bool admitted = false;
  for (const auto& scope : scopes.operation) {
    if (any_match(scope.deny, url)) return false;
    admitted = admitted || any_match(scope.allow, url);
  }
  return admitted;
}

namespace {

class OpenerService : public Service {
 public:
  std::string_view name() const override { return "opener"; }
  std::expected<void, std::string> init(AppHandle&) override { return {}; }
  bool call(PluginCall& call) override {
    if (call.operation != "open_url") return false;
    call.finish(open_url(call));
    return true;
  }

 private:
  static std::expected<Json, std::string> open_url(PluginCall& call) {
    auto args = call.args();
    if (!args) return std::unexpected(args.error());
    auto url = text_arg(*args, call.operation, "url");
    if (!url) return std::unexpected(url.error());
    // The scheme GIO picks the handler by must be the one the scope saw.
    char* scheme = g_uri_parse_scheme(url->c_str());
    const bool parsed = scheme != nullptr;
    g_free(scheme);
    // GIO gets a C string, which ends at the first NUL, so a URL holding one would be matched in
    // full but opened cut short.
    if (!parsed || url->find('\0') != std::string::npos || !opener_admits(call.scopes, *url))
      return std::unexpected("Not allowed to open url " + tavro::base::shown_text(*url));
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
      // GIO's message may quote the URL.
      std::string text = tavro::base::shown_text(error ? error->message : "cannot open " + *url);
      // The text above is already a copy, so the message can be freed with its error.
      if (error) g_error_free(error);
      return std::unexpected(text);
    }
    return Json(nullptr);
  }
};

}  // namespace

std::unique_ptr<Service> make_opener_service() { return std::make_unique<OpenerService>(); }

}  // namespace shell
