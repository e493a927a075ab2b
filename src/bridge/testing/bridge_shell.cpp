/*
 * Puts together a shell for tests and runs bridge commands in it as if they were plain function
 * calls. Both constructors end in build, which hands the state objects and the dispatcher to the
 * builder and only then makes the shell from it. A call starts a command, then pumps the shell's
 * event loop until the future is ready or the limit has passed. A reply that comes back as a
 * failure can be reduced to its text for comparison.
 */
#include "bridge/testing/bridge_shell.h"

#include <gtest/gtest.h>

#include "audio/recorder.h"
#include "audio/system_recorder.h"
#include "bindings/vantor/state.h"
#include "bridge/dispatch.h"
#include "json/parse.h"
#include "meeting_monitor/state.h"
#include "mobile_file_receive/service.h"
#include "model_download/state.h"
#include "shortcut/state.h"
#include "updater/state.h"
#include "window/testing/windows_shell.h"

namespace tavro::testing_support {

BridgeShell::BridgeShell(shell::Builder builder, std::filesystem::path data_dir,
                         std::optional<std::filesystem::path> exe_dir) {
  // The client is passed as a shared pointer that this object also keeps, so what the runtime
  // reports can be read back through sentry().
  auto runtime = sentry::sentry_runtime_init(sentry::sentry_runtime_config(), sentry_);
  EXPECT_TRUE(runtime.has_value());
  build(std::move(*runtime), std::move(builder), std::move(data_dir), exe_dir);
}

BridgeShell::BridgeShell(sentry::SentryRuntime runtime, shell::Builder builder, std::filesystem::path data_dir,
                         std::optional<std::filesystem::path> exe_dir) {
  build(std::move(runtime), std::move(builder), std::move(data_dir), exe_dir);
}

void BridgeShell::build(sentry::SentryRuntime runtime, shell::Builder builder, const std::filesystem::path& data_dir,
                        const std::optional<std::filesystem::path>& given_exe_dir) {
  // The temporary folder is made only when the caller gave none. It is a member declared before
  // shell_, so on destruction the shell goes first and its folder afterwards.
  const std::filesystem::path exe_dir = given_exe_dir ? *given_exe_dir : own_exe_dir_.emplace().path();
  // Every state object a command can be injected with, as start-up makes them.
  constexpr std::uint64_t started_at = 1'700'000'000'123;
  // State is looked up by its type, as set_reporting does with SentryRuntime, so the type managed
  // here must be the one the lookup names.
  builder.manage(std::make_shared<sentry::SentryRuntime>(std::move(runtime)));
  builder.manage(std::make_shared<vantor::VantorState>(exe_dir));
  builder.manage(std::make_shared<vantor::VantorStreamState>(exe_dir));
  builder.manage(std::make_shared<shortcut::RecordingShortcutState>());
  builder.manage(std::make_shared<mobile_file_receive::DesktopReceiveMobileFileServiceLock>(
      mobile_file_receive::desktop_receive_service_new(started_at)));
  builder.manage(std::make_shared<meeting_monitor::MeetingMonitorStateLock>(
      meeting_monitor::MeetingMonitorState{.updated_at = started_at}));
  builder.manage(std::make_shared<audio::AudioRecorderLock>(audio::audio_recorder_new()));
  builder.manage(std::make_shared<audio::SystemAudioRecorderLock>(audio::system_audio_recorder_new()));
  builder.manage(std::make_shared<model_download::ModelDownloadState>());
  builder.manage(std::make_shared<updater::UpdaterState>(test_updater_state()));
  builder.invoke_handler(bridge::dispatch_command);
  // A folder that cannot be created, not even by root: a receiver start
  // outside a test network namespace fails before it opens a socket.
  const std::filesystem::path data = data_dir.empty() ? std::filesystem::path("/proc/tavro-test-no-data") : data_dir;
  shell_ = windows_shell(std::move(builder), shell::ShellPaths{data, data / "logs"});
}

updater::UpdaterState test_updater_state() {
  updater::UpdaterState state;
  state.config.dangerous_insecure_transport_protocol = true;
  state.config.windows = updater::WindowsConfig{};
  state.environment.app_name = "Tavro";
  state.environment.current_version = semver::parse("1.0.58").value();
  state.environment.process = updater::ProcessRecord{{"/opt/tavro/tavro-desktop"}, std::filesystem::path("/opt/tavro/tavro-desktop")};
  return state;
}

void BridgeShell::set_reporting(bool on) { shell_->state().get<sentry::SentryRuntime>().set_enabled(on); }

shell::Reply BridgeShell::call(std::string command, shell::Payload payload, std::chrono::milliseconds limit) {
  auto reply = shell_->invoke(std::move(command), std::move(payload));
  // The zero wait only asks whether the future is ready. A blocking wait here would keep the event
  // loop from running.
  const bool answered = shell_->pump_until(
      [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, limit);
  // The inner quotes make the text a JSON string, so error_text gives "no reply in time" for a
  // timeout as it does for a real error.
  if (!answered) return shell::Reply{false, "\"no reply in time\""};
  return reply.get();
}

shell::TestWindow& BridgeShell::add_window(const std::string& label) {
  // The qualified name reaches the free function; a bare add_window would find this member
  // instead.
  return testing_support::add_window(*shell_, label);
}

// A successful reply, unreadable JSON and a value that is no string all give "", so comparing with
// a non-empty text also proves that the call failed.
std::string error_text(const shell::Reply& reply) {
  if (reply.ok) return "";
  auto value = json::parse_value(reply.json);
  if (!value || !value->is_string()) return "";
  return std::string(value->as_string());
}

}  // namespace tavro::testing_support
