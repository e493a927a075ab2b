#include "shell/services/core_services.h"

#include "shell/app_handle.h"
#include "shell/context.h"
#include "shell/plugin_call.h"

namespace shell {

bool is_valid_event_name(std::string_view event) {
  if (event.empty()) return false;
  for (char c : event) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace {

class AppService : public Service {
 public:
  std::string_view name() const override { return "app"; }
  std::expected<void, std::string> init(AppHandle&) override { return {}; }
  bool call(PluginCall& call) override {
    const Context& context = call.app->context();
    if (call.operation == "name") call.resolve(context.product_name);
    else if (call.operation == "version") call.resolve(context.version);
    else if (call.operation == "identifier") call.resolve(context.identifier);
    else if (call.operation == "karvo_version") call.resolve(std::string(kShellVersion));
    else return false;
    return true;
  }
};

class EventService : public Service {
 public:
  explicit EventService(EventListeners& listeners) : listeners_(listeners) {}
  std::string_view name() const override { return "event"; }
  std::expected<void, std::string> init(AppHandle&) override { return {}; }
  bool call(PluginCall& call) override {
    const std::string& op = call.operation;
    if (op != "emit" && op != "emit_to" && op != "listen" && op != "unlisten") return false;
    call.finish(run(call));
    return true;
  }

 private:
  std::expected<Json, std::string> run(PluginCall& call) {
    auto args = call.args();
    if (!args) return std::unexpected(args.error());
    auto event = text_arg(*args, call.operation, "event");
    if (!event) return std::unexpected(event.error());
    if (!is_valid_event_name(*event)) return std::unexpected("invalid event name: " + *event);
    const std::string& op = call.operation;
    if (op == "listen") {
      listeners_.listen(call.window_label, *event);
      return Json(nullptr);
    }
    if (op == "unlisten") {
      listeners_.unlisten(call.window_label, *event);
      return Json(nullptr);
    }
    const Json payload = args->contains("payload") ? (*args)["payload"] : Json(nullptr);
    if (op == "emit") {
      call.app->emit(*event, json_text(payload));
      return Json(nullptr);
    }
    auto target = text_arg(*args, op, "target");
    if (!target) return std::unexpected(target.error());
    if (!call.app->get_window(*target)) return std::unexpected("window not found: " + *target);
    call.app->emit_to(*target, *event, json_text(payload));
    return Json(nullptr);
  }

  EventListeners& listeners_;
};

class PathService : public Service {
 public:
  explicit PathService(PathVariables variables) : variables_(std::move(variables)) {}
  std::string_view name() const override { return "path"; }
  std::expected<void, std::string> init(AppHandle&) override { return {}; }
  bool call(PluginCall& call) override {
    if (call.operation != "resolve_directory") return false;
    call.finish(resolve_directory(call));
    return true;
  }

 private:
  std::expected<Json, std::string> resolve_directory(PluginCall& call) {
    auto args = call.args();
    if (!args) return std::unexpected(args.error());
    auto directory = text_arg(*args, call.operation, "directory");
    if (!directory) return std::unexpected(directory.error());
    auto path = optional_text_arg(*args, call.operation, "path");
    if (!path) return std::unexpected(path.error());
    auto variable = variable_for_base_dir(*directory);
    auto folder = variable ? variables_.folder(*variable) : std::nullopt;
    if (!folder || folder->empty()) return std::unexpected("unknown path: " + *directory);
    std::filesystem::path out = *folder;
    if (*path && !(*path)->empty()) out /= **path;
    return Json(out.string());
  }

  PathVariables variables_;
};

}  // namespace

std::vector<std::unique_ptr<Service>> make_core_services(EventListeners& listeners, PathVariables variables) {
  std::vector<std::unique_ptr<Service>> out;
  out.push_back(std::make_unique<AppService>());
  out.push_back(std::make_unique<EventService>(listeners));
  out.push_back(std::make_unique<PathService>(std::move(variables)));
  return out;
}

}  // namespace shell
