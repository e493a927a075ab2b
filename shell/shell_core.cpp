#include "shell/shell_core.h"

#include <fmt/format.h>

#include "base/xdg.h"

namespace shell {

ShellPaths ShellPaths::for_identifier(const std::string& identifier) {
  ShellPaths p;
  p.data_dir = tavro::base::xdg_data_home() / identifier;
  p.log_dir = p.data_dir / "logs";
  p.cache_dir = tavro::base::xdg_cache_home() / identifier;
  return p;
}

std::expected<std::filesystem::path, std::string> ShellCore::app_resource_dir() const {
  if (paths_.resource_dir.empty()) return std::unexpected(std::string("the resource folder is not known"));
  return paths_.resource_dir;
}

ShellCore::ShellCore(Builder&& builder, Context context, ShellPaths paths)
    : state_(builder.state()),
      pools_(std::make_unique<Pools>(Pools::default_async_threads(), Pools::default_blocking_threads())),
      context_(std::move(context)),
      paths_(std::move(paths)),
      services_(std::move(builder.services())),
      window_event_handler_(builder.window_event_handler()),
      setup_hook_(builder.setup_hook()),
      command_handler_(builder.command_handler()) {}

std::expected<void, BuildError> ShellCore::init_services() {
  for (auto& service : services_) {
    if (auto r = service->init(*this); !r)
      return std::unexpected(BuildError{BuildError::Kind::PluginInitialization, std::string(service->name()), r.error()});
  }
  return {};
}

void ShellCore::dispatch(Invocation invocation) {
  auto responder = invocation.responder;
  const std::string command = invocation.command;
  bool taken = false;
  if (command_handler_) taken = command_handler_(*this, invocation);
  if (!taken && responder) responder->respond(Reply::error(fmt::format("Command {} not found", command)));
}

void ShellCore::window_event(WindowEvent& event) {
  if (window_event_handler_) window_event_handler_(*this, event);
}

std::expected<void, std::string> ShellCore::ready() {
  for (const auto& spec : context_.windows) {
    // An automation session may have asked for the main view before the loop
    // was ready; that window already exists.
    if (get_window(spec.label)) continue;
    if (auto w = create_window(spec); !w) return std::unexpected(w.error());
  }
  if (setup_hook_) {
    if (auto r = setup_hook_(*this); !r) return std::unexpected(fmt::format("failed to run setup hook: {}", r.error()));
  }
  return {};
}

}  // namespace shell
