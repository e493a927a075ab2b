/*
 * Keeps one stored binding and the combination held by the global-shortcut service in step.
 * Registering trims the input, removes the old combination, registers the new one and only then
 * stores it; clearing also goes to the service first and empties the state last, so a refused
 * removal leaves the record as it was. The state is read and written through two small helpers
 * that lock for a single copy or assignment. A key press comes back through the callback given to
 * the service and ends as an event for the pages.
 */
#include "shortcut/recording_shortcut.h"

#include "base/white_space.h"
#include "json/writer.h"
#include "shell/services/global_shortcut.h"

namespace tavro::shortcut {
namespace {

using shell::services::GlobalShortcutService;

constexpr std::string_view kPoisoned = "recording shortcut state poisoned";
constexpr std::string_view kMainWindow = "main-page";

// dynamic_cast gives null both for a null pointer and for a service of another type, so both cases
// end in the same error text.
std::expected<GlobalShortcutService*, std::string> shortcuts(shell::AppHandle& app) {
  auto* service = dynamic_cast<GlobalShortcutService*>(app.service(GlobalShortcutService::kName));
  if (!service) return std::unexpected(std::string("the global-shortcut service is not registered"));
  return service;
}

// Copies the binding out under the lock. The caller works on a snapshot, which does not follow
// later changes to the state.
std::expected<std::optional<RecordingShortcutBinding>, std::string> stored(RecordingShortcutState& state) {
  auto guard = state.binding.lock();
  if (!guard) return std::unexpected(std::string(kPoisoned));
  return **guard;
}

std::expected<void, std::string> store(RecordingShortcutState& state, std::optional<RecordingShortcutBinding> binding) {
  auto guard = state.binding.lock();
  if (!guard) return std::unexpected(std::string(kPoisoned));
  **guard = std::move(binding);
  return {};
}

std::expected<void, std::string> register_binding(shell::AppHandle& app, const RecordingShortcutBinding& binding) {
  auto service = shortcuts(app);
  if (!service) return std::unexpected(service.error());
  // The callback holds its own copy of the binding, because the argument may be a local of the
  // caller that is gone when a key is pressed. The label is therefore fixed at registration, and a
  // new label needs a new registration.
  return (*service)->register_shortcut(
      binding.accelerator, [binding](shell::AppHandle& app, const std::string&, platform::KeyState key_state) {
        recording_shortcut_pressed(app, binding, key_state);
      });
}

}  // namespace

std::string registration_json(const RecordingShortcutRegistration& registration) {
  json::Writer w;
  w.begin_object();
  w.key("accelerator");
  // A missing text is written as null, not left out, so the object has the same three keys with or
  // without a binding.
  registration.accelerator ? w.string(*registration.accelerator) : w.null();
  w.key("label");
  registration.label ? w.string(*registration.label) : w.null();
  w.key("registered");
  w.boolean(registration.registered);
  w.end_object();
  return w.take();
}

std::string binding_json(const RecordingShortcutBinding& binding) {
  json::Writer w;
  w.begin_object();
  w.key("accelerator");
  w.string(binding.accelerator);
  w.key("label");
  w.string(binding.label);
  w.end_object();
  return w.take();
}

RecordingShortcutRegistration recording_shortcut_result(const std::optional<RecordingShortcutBinding>& binding) {
  if (!binding) return {};
  return {binding->accelerator, binding->label, true};
}

std::expected<RecordingShortcutRegistration, std::string> recording_shortcut_register(
    shell::AppHandle& app, RecordingShortcutState& state, const records::RegisterRecordingShortcutInput& input) {
  RecordingShortcutBinding wanted{std::string(base::trim_unicode_white_space(input.accelerator)),
                                  std::string(base::trim_unicode_white_space(input.label))};
  // Checked after trimming and before the state or the service is touched, so a blank input leaves
  // the current binding working.
  if (wanted.accelerator.empty()) return std::unexpected(std::string("recording shortcut accelerator is empty"));
  auto previous = stored(state);
  if (!previous) return std::unexpected(previous.error());
  auto service = shortcuts(app);
  if (!service) return std::unexpected("register recording shortcut failed: " + service.error());

  // The same binding, still held by the service: nothing to do.
  if (*previous && (*previous)->accelerator == wanted.accelerator && (*previous)->label == wanted.label &&
      (*service)->is_registered(wanted.accelerator))
    return recording_shortcut_result(wanted);

  // The old combination goes first even when only the label differs: changing Ctrl+R from "old" to
  // "new" must replace the callback that carries "old". If the removal fails, the state still
  // names the old binding and the new one is not tried.
  if (*previous) {
    if (auto removed = recording_shortcut_unregister(app, (*previous)->accelerator); !removed)
      return std::unexpected(removed.error());
  }
  // The state still names the previous binding here. A successful return of that binding to the
  // service therefore needs no store.
  if (auto registered = register_binding(app, wanted); !registered) {
    // The previous binding goes back, so that the state names a live
    // shortcut; when it cannot, the state names none.
    if (*previous && !register_binding(app, **previous)) (void)store(state, std::nullopt);
    // The caller gets the error of the wanted binding, also when putting the previous one back
    // failed too.
    return std::unexpected("register recording shortcut failed: " + registered.error());
  }
  // If the state cannot take the new binding, the service is asked to give the combination up
  // again, because no record would name it.
  if (auto kept = store(state, wanted); !kept) {
    (void)recording_shortcut_unregister(app, wanted.accelerator);
    return std::unexpected(kept.error());
  }
  return recording_shortcut_result(wanted);
}

std::expected<RecordingShortcutRegistration, std::string> recording_shortcut_clear(shell::AppHandle& app,
                                                                                   RecordingShortcutState& state) {
  auto binding = stored(state);
  if (!binding) return std::unexpected(binding.error());
  // With no binding stored the service is not called, and clearing still succeeds.
  if (*binding) {
    // A binding whose shortcut could not be removed stays recorded.
    if (auto removed = recording_shortcut_unregister(app, (*binding)->accelerator); !removed)
      return std::unexpected(removed.error());
    if (auto cleared = store(state, std::nullopt); !cleared) return std::unexpected(cleared.error());
  }
  return RecordingShortcutRegistration{};
}

std::expected<RecordingShortcutRegistration, std::string> recording_shortcut_registration(RecordingShortcutState& state) {
  auto binding = stored(state);
  if (!binding) return std::unexpected(binding.error());
  return recording_shortcut_result(*binding);
}

std::expected<void, std::string> recording_shortcut_unregister(shell::AppHandle& app, const std::string& accelerator) {
  auto service = shortcuts(app);
  if (!service) return std::unexpected("unregister recording shortcut failed: " + service.error());
  // A combination the service does not hold counts as removed. This lets a stored binding that the
  // service has lost be replaced or cleared without an error.
  if (!(*service)->is_registered(accelerator)) return {};
  if (auto removed = (*service)->unregister(accelerator); !removed)
    return std::unexpected("unregister recording shortcut failed: " + removed.error());
  return {};
}

void recording_shortcut_pressed(shell::AppHandle& app, const RecordingShortcutBinding& binding,
                                platform::KeyState state) {
  // The service reports both key states, and without this test one press and release would send
  // two events.
  if (state != platform::KeyState::Pressed) return;
  bring_main_window_to_front(app);
  app.emit(kShortcutTriggeredEvent, binding_json(binding));
}

void bring_main_window_to_front(shell::AppHandle& app) {
  shell::Window* main = app.get_window(kMainWindow);
  // Without the window this returns quietly, and the caller still emits its event.
  if (!main) return;
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
}

}  // namespace tavro::shortcut
