// "register_recording_shortcut", "clear_recording_shortcut" and
// "get_recording_shortcut_registration": synchronous, on the main thread.
// None of them hands its error to the crash-report client.
#include "bridge/commands.h"
#include "records/service_inputs.h"
#include "shortcut/recording_shortcut.h"

namespace tavro::bridge {
namespace {

// The shared ending of the three commands, so that register, clear and get all reply with the same
// registration record, or with the body's error text unchanged.
void reply_with(Call& call, const std::expected<shortcut::RecordingShortcutRegistration, std::string>& result) {
  if (!result) return call.reject(result.error());
  call.resolve(shortcut::registration_json(*result));
}

}  // namespace

// The state is looked up before the input is read, so a missing state is reported even when the
// input is bad too. An input that cannot be read returns here, before any binding is touched.
void register_recording_shortcut(Call& call) {
  auto state = call.state<shortcut::RecordingShortcutState>("state");
  if (!state) return call.reject(state.error());
  auto input = call.input("input", records::read_register_recording_shortcut_input);
  if (!input) return call.reject(input.error());
  reply_with(call, shortcut::recording_shortcut_register(call.app(), *state, *input));
}

void clear_recording_shortcut(Call& call) {
  auto state = call.state<shortcut::RecordingShortcutState>("state");
  if (!state) return call.reject(state.error());
  // The reply is the registration as it stands after clearing, with null fields and `registered`
  // false.
  reply_with(call, shortcut::recording_shortcut_clear(call.app(), *state));
}

void get_recording_shortcut_registration(Call& call) {
  auto state = call.state<shortcut::RecordingShortcutState>("state");
  if (!state) return call.reject(state.error());
  reply_with(call, shortcut::recording_shortcut_registration(*state));
}

}  // namespace tavro::bridge
