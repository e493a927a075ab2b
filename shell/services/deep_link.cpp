/*
 * Filters command lines down to the URLs whose scheme the context lists and passes them on in two
 * ways. The launch's own links are worked out once in init and kept for pages to query. A later
 * command line becomes one JSON array, which goes to the pages as an event and then, as the same
 * text, to the listeners. init must run first, because the main-thread check and the filter both
 * read the handle it stores.
 */
#include "shell/services/deep_link.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/json_quote.h"
#include "shell/app_handle.h"
#include "shell/context.h"
#include "shell/plugin_call.h"
#include "url/url.h"

namespace shell::services {

DeepLinkService::DeepLinkService(MakeRegistrar make_registrar, std::vector<std::string> launch_args)
    : make_registrar_(std::move(make_registrar)), launch_args_(std::move(launch_args)) {}

std::expected<void, std::string> DeepLinkService::init(AppHandle& app) {
  app_ = &app;
  registrar_ = make_registrar_(app.context());
  // Needs app_ set above, because deep_links reads the schemes through it.
  current_ = deep_links(launch_args_);
  return {};
}

void DeepLinkService::require_main() const {
  if (app_ && app_->on_main_thread()) return;
  std::fputs("karvo: the deep-link service must be used on the main thread after its start\n", stderr);
  std::abort();
}

bool DeepLinkService::call(PluginCall& call) {
  if (call.operation != "get_current") return false;
  if (current_.empty()) {
    call.resolve(Json(nullptr));
    return true;
  }
  Json links = Json::array();
  for (const auto& link : current_) links.push_back(link);
  call.resolve(links);
  return true;
}

std::expected<void, std::string> DeepLinkService::register_schemes() {
  require_main();
  return registrar_->register_schemes(app_->context().deep_link_schemes);
}

void DeepLinkService::listen(Listener listener) {
  require_main();
  listeners_.push_back(std::move(listener));
}

std::vector<std::string> DeepLinkService::deep_links(const std::vector<std::string>& args) const {
  std::vector<std::string> links;
  const auto& schemes = app_->context().deep_link_schemes;
  for (const auto& arg : args) {
    auto parsed = tavro::url::Url::parse(arg);
    if (!parsed || std::ranges::find(schemes, parsed->scheme()) == schemes.end()) continue;
    links.push_back(parsed->href());
  }
  return links;
}

void DeepLinkService::handle_arguments(const std::vector<std::string>& args) {
  require_main();
  const auto links = deep_links(args);
  if (links.empty()) return;
  std::string payload = "[";
  for (const auto& link : links) {
    // A size of 1 means only the opening bracket is there, so the first link gets no comma.
    if (payload.size() > 1) payload += ',';
    tavro::base::append_json_quoted(payload, link);
  }
  payload += ']';
  app_->emit(kNewUrlEvent, payload);
  deliver(payload);
}

// Calls the listeners without emitting, so passing on an event that was emitted elsewhere does not
// send it to the pages twice.
void DeepLinkService::deliver(const std::string& payload_json) {
  require_main();
  // A listener may add listeners: go over the ones there are now.
  const auto listeners = listeners_;
  for (const auto& listener : listeners) listener(payload_json);
}

}  // namespace shell::services
