/*
 * Answers the pages' calls for program facts, events and folder paths through three services made
 * by make_core_services. Each service's call() returns false for an operation it doesn't know, and
 * otherwise answers the call and returns true. The event and path services work out a value or an
 * error text in a helper and hand it to finish(). The event service shares the caller's
 * EventListeners by reference, while the reserved names and path variables are held by the
 * services themselves.
 */
#include "shell/services/core_services.h"

#include <iterator>
#include <set>

#include <fmt/format.h>

#include "base/debug_text.h"
#include "shell/app_handle.h"
#include "shell/context.h"
#include "shell/plugin_call.h"

namespace shell {

// Tests explicit ASCII ranges, so the result doesn't depend on the locale. Spaces, dots and every
// byte of a non-ASCII character are refused: "tab:opened" passes, "tab.opened" doesn't.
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
  explicit AppService(BundleTypeQuery bundle_type) : bundle_type_(std::move(bundle_type)) {}
  std::string_view name() const override { return "app"; }
  std::expected<void, std::string> init(AppHandle&) override { return {}; }
  // "bundle_type" is known only when a query was supplied; with an empty one the call falls
  // through to false like any unknown operation.
  bool call(PluginCall& call) override {
    const Context& context = call.app->context();
    if (call.operation == "name") call.resolve(context.product_name);
    else if (call.operation == "version") call.resolve(context.version);
    else if (call.operation == "identifier") call.resolve(context.identifier);
    else if (call.operation == "karvo_version") call.resolve(std::string(kShellVersion));
    else if (call.operation == "bundle_type" && bundle_type_) call.resolve(bundle_type());
    else return false;
    return true;
  }

 private:
  // A query that finds no type gives JSON null, which a page can tell from an error. It must not
  // be reached with an empty bundle_type_, which call() checks first.
  Json bundle_type() const {
    auto kind = bundle_type_();
    return kind ? Json(*kind) : Json(nullptr);
  }

  BundleTypeQuery bundle_type_;
};

class EventService : public Service {
 public:
  // `reserved` is the constructor's own copy, so its strings can be moved into the set; duplicates
  // collapse there.
  EventService(EventListeners& listeners, std::vector<std::string> reserved)
      : listeners_(listeners), reserved_(std::make_move_iterator(reserved.begin()), std::make_move_iterator(reserved.end())) {}
  std::string_view name() const override { return "event"; }
  std::expected<void, std::string> init(AppHandle&) override { return {}; }
  // The name is checked before run(), which treats anything that isn't listen, unlisten or emit as
  // "emit_to".
  bool call(PluginCall& call) override {
    const std::string& op = call.operation;
    if (op != "emit" && op != "emit_to" && op != "listen" && op != "unlisten") return false;
    call.finish(run(call));
    return true;
  }

 private:
  // Checks go from cheap to specific: size, arguments, event name, then the operation. Any failure
  // returns before a listener changes or an event is sent.
  std::expected<Json, std::string> run(PluginCall& call) {
    const std::string& op = call.operation;
    // Measured before it is read: a text past the bound is never parsed.
    const auto* text = std::get_if<std::string>(&call.payload);
    // Arguments of exactly the bound still pass. Only text payloads of the two emitting operations
    // are measured.
    if ((op == "emit" || op == "emit_to") && text && text->size() > kLongestEmitArguments)
      return std::unexpected(fmt::format("event too large: its arguments hold {} bytes, more than one emit may carry ({} bytes)",
                                         text->size(), kLongestEmitArguments));
    auto args = call.args();
    if (!args) return std::unexpected(args.error());
    auto event = text_arg(*args, call.operation, "event");
    if (!event) return std::unexpected(event.error());
    if (!is_valid_event_name(*event)) return std::unexpected("invalid event name: " + tavro::base::shown_text(*event));
    // Listening is settled before the reserved names are looked at, so pages may listen for
    // reserved events but not send them.
    if (op == "listen") {
      listeners_.listen(call.window_label, *event);
      return Json(nullptr);
    }
    if (op == "unlisten") {
      listeners_.unlisten(call.window_label, *event);
      return Json(nullptr);
    }
    // A page that sent one of these would speak for the native side: the
    // pages take them as the program's own word (a deep link, a sign-in).
    if (reserved_.contains(*event)) return std::unexpected(reserved_event_error(*event));
    // A missing payload is sent as null, the same as one given as null.
    const Json payload = args->contains("payload") ? (*args)["payload"] : Json(nullptr);
    if (op == "emit") {
      call.app->emit(*event, json_text(payload));
      return Json(nullptr);
    }
    auto target = text_arg(*args, op, "target");
    if (!target) return std::unexpected(target.error());
    // An unknown target is reported to the page as an error before anything is sent.
    if (!call.app->get_window(*target)) return std::unexpected("window not found: " + tavro::base::shown_text(*target));
    call.app->emit_to(*target, *event, json_text(payload));
    return Json(nullptr);
  }

  // Not owned: the listeners must outlive this service.
  EventListeners& listeners_;
  const std::set<std::string, std::less<>> reserved_;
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
  // Goes from the page's name to a variable to a folder: "AppData" becomes "$APPDATA", then the
  // app_data path. The result is text only; nothing is looked up or created on disk.
  std::expected<Json, std::string> resolve_directory(PluginCall& call) {
    auto args = call.args();
    if (!args) return std::unexpected(args.error());
    auto directory = text_arg(*args, call.operation, "directory");
    if (!directory) return std::unexpected(directory.error());
    auto path = optional_text_arg(*args, call.operation, "path");
    if (!path) return std::unexpected(path.error());
    auto variable = variable_for_base_dir(*directory);
    auto folder = variable ? variables_.folder(*variable) : std::nullopt;
    // An unknown name and a known one whose folder is unset give the same error.
    if (!folder || folder->empty()) return std::unexpected("unknown path: " + tavro::base::shown_text(*directory));
    std::filesystem::path out = *folder;
    // An absent or empty path is skipped, because joining an empty path would add a trailing slash
    // to the folder.
    if (*path && !(*path)->empty()) out /= **path;
    return Json(out.string());
  }

  PathVariables variables_;
};

}  // namespace

std::string reserved_event_error(std::string_view event) {
  return "event " + std::string(event) + " is sent by the program only";
}

// `listeners` is kept by reference and must outlive the returned services; the other arguments are
// moved into them.
std::vector<std::unique_ptr<Service>> make_core_services(EventListeners& listeners, PathVariables variables,
                                                         std::vector<std::string> reserved_events,
                                                         BundleTypeQuery bundle_type) {
  std::vector<std::unique_ptr<Service>> out;
  out.push_back(std::make_unique<AppService>(std::move(bundle_type)));
  out.push_back(std::make_unique<EventService>(listeners, std::move(reserved_events)));
  out.push_back(std::make_unique<PathService>(std::move(variables)));
  return out;
}

}  // namespace shell
