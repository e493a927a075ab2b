// The deep-link service: the application's URL schemes (from the context)
// registered with the desktop, and the URLs that reach the program: those of
// its own command line ("current") and those a later launch hands over,
// announced as the event "deep-link://new-url" with a JSON array of the URL
// texts, to the pages and to the service's own listeners.
//
// The pages ask for the launch's own deep links with
// "plugin:deep-link|get_current": the list of their URL texts, or null when
// the program was started without one.
//
// Guaranteed: an argument counts as a deep link when it parses as a URL and
// its scheme is one of the context's schemes; other arguments are ignored.
// One event carries every deep link of one hand-over, in argument order;
// a hand-over without one sends nothing.
// Thread rule: main thread only, after the shell's build has started the
// service.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scheme_handler.h"
#include "shell/builder.h"
#include "shell/context.h"

namespace shell::services {

class DeepLinkService : public Service {
 public:
  static constexpr std::string_view kName = "deep-link";
  static constexpr std::string_view kNewUrlEvent = "deep-link://new-url";
  using Listener = std::function<void(const std::string& payload_json)>;
  // Makes the registrar for the application of `context`, in init.
  using MakeRegistrar = std::function<std::unique_ptr<tavro::platform::SchemeRegistrar>(const Context& context)>;

  // `launch_args`: this process's command line, argv[0] first.
  DeepLinkService(MakeRegistrar make_registrar, std::vector<std::string> launch_args);

  std::string_view name() const override { return kName; }
  std::expected<void, std::string> init(AppHandle& app) override;
  bool call(PluginCall& call) override;

  // Registers every scheme of the context with the desktop.
  std::expected<void, std::string> register_schemes();
  // `listener` receives the payload of every later "deep-link://new-url".
  void listen(Listener listener);
  // A later launch's arguments: the deep links among them are announced.
  void handle_arguments(const std::vector<std::string>& args);
  // A "deep-link://new-url" that another part of the program emitted: the
  // listeners receive it as they receive the service's own.
  void deliver(const std::string& payload_json);
  // The deep links of this process's own command line.
  const std::vector<std::string>& current() const { return current_; }

 private:
  std::vector<std::string> deep_links(const std::vector<std::string>& args) const;
  void require_main() const;

  MakeRegistrar make_registrar_;
  std::unique_ptr<tavro::platform::SchemeRegistrar> registrar_;
  std::vector<std::string> launch_args_;
  AppHandle* app_ = nullptr;
  std::vector<std::string> current_;
  std::vector<Listener> listeners_;
};

}  // namespace shell::services
