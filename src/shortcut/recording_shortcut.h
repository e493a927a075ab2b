// The recording shortcut: the one system-wide key combination that brings
// "main-page" to the front and tells the pages
// ("recording-shortcut-triggered" with the binding). RecordingShortcutState
// is the program's record of the binding; the global-shortcut service holds
// the combination itself; these functions keep the two in step.
//
// Guaranteed: "registered" is true only while the service holds the stored
// accelerator: a failed re-registration puts the previous binding back, or
// leaves no binding when that fails too; a failed clear keeps the binding.
// Re-registering the same accelerator with another label stores that label
// and the event carries it. The state's lock is never held while the
// service or a window is called.
// Thread rule: main thread only (the service's rule).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_grabber.h"
#include "records/service_inputs.h"
#include "shell/app_handle.h"
#include "shortcut/state.h"

namespace tavro::shortcut {

// The event the pages get when the shortcut is pressed.
inline constexpr std::string_view kShortcutTriggeredEvent = "recording-shortcut-triggered";

struct RecordingShortcutRegistration {
  std::optional<std::string> accelerator;
  std::optional<std::string> label;
  bool registered = false;

  friend bool operator==(const RecordingShortcutRegistration&, const RecordingShortcutRegistration&) = default;
};

// {"accelerator":…,"label":…,"registered":…}, nulls when no binding.
std::string registration_json(const RecordingShortcutRegistration& registration);
// The event's payload: {"accelerator":…,"label":…}.
std::string binding_json(const RecordingShortcutBinding& binding);

RecordingShortcutRegistration recording_shortcut_result(const std::optional<RecordingShortcutBinding>& binding);

// "register_recording_shortcut". Errors: "recording shortcut accelerator is
// empty", "recording shortcut state poisoned", "unregister recording
// shortcut failed: <service error>", "register recording shortcut failed:
// <service error>".
std::expected<RecordingShortcutRegistration, std::string> recording_shortcut_register(
    shell::AppHandle& app, RecordingShortcutState& state, const records::RegisterRecordingShortcutInput& input);
// "clear_recording_shortcut": always the empty registration on success.
std::expected<RecordingShortcutRegistration, std::string> recording_shortcut_clear(shell::AppHandle& app,
                                                                                   RecordingShortcutState& state);
// "get_recording_shortcut_registration": the stored binding; the service is
// not asked.
std::expected<RecordingShortcutRegistration, std::string> recording_shortcut_registration(RecordingShortcutState& state);

// Removes `accelerator` from the service when the service holds it.
std::expected<void, std::string> recording_shortcut_unregister(shell::AppHandle& app, const std::string& accelerator);

// The handler of a registered binding: a press brings "main-page" to the
// front and emits the event with `binding`; a release does nothing.
void recording_shortcut_pressed(shell::AppHandle& app, const RecordingShortcutBinding& binding,
                                platform::KeyState state);
// Shows, unminimises and focuses "main-page", each tried whatever the one
// before gave; the taskbar entry is left as it is.
void bring_main_window_to_front(shell::AppHandle& app);

}  // namespace tavro::shortcut
