// The model commands: the download and the cancel as async commands whose
// work (the transfer, the folder removal) runs on the blocking pool and
// replies from there, so that no async thread waits on the network; the
// file-state query synchronously on the main thread. Every failure after
// the arguments is handed to the crash-report client before the reply.
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>

#include "bridge/async_task.h"
#include "bridge/commands.h"
#include "model_download/commands.h"
#include "model_download/file_state.h"
#include "model_download/replies.h"
#include "model_download/state.h"
#include "records/audio_model_inputs.h"
#include "sentry/client.h"
#include "shell/app_handle.h"

namespace tavro::bridge {
namespace {

// The managed object of type T as a shared handle, for work that outlives
// the handler; its argument error when it is not managed.
template <class T>
std::expected<std::shared_ptr<T>, std::string> shared_state(Call& call, std::string_view key) {
  if (auto found = call.state<T>(key); !found) return std::unexpected(std::move(found.error()));
  return call.app().state().try_get<T>();
}

// The arguments of the download and the cancel, in their order: "input",
// "state", "sentryRuntime". None when one cannot be obtained; the call has
// then been rejected with its argument error.
template <class Input>
struct RegistryArguments {
  Input input;
  std::shared_ptr<model_download::ModelDownloadState> state;
  std::shared_ptr<sentry::SentryRuntime> sentry;
};

template <class Read>
auto registry_arguments(Call& call, Read read)
    -> std::optional<RegistryArguments<typename std::invoke_result_t<Read, const json::Value&>::value_type>> {
  auto input = call.input("input", read);
  if (!input) return call.reject(input.error()), std::nullopt;
  auto state = shared_state<model_download::ModelDownloadState>(call, "state");
  if (!state) return call.reject(state.error()), std::nullopt;
  auto sentry = shared_state<sentry::SentryRuntime>(call, "sentryRuntime");
  if (!sentry) return call.reject(sentry.error()), std::nullopt;
  return RegistryArguments<typename std::invoke_result_t<Read, const json::Value&>::value_type>{
      std::move(*input), std::move(*state), std::move(*sentry)};
}

}  // namespace

void download_transcription_model(Call& call) {
  auto args = registry_arguments(call, records::read_download_transcription_model_input);
  if (!args) return;

  shell::AppHandle& app = call.app();
  // The blocking pool belongs to the application, which therefore outlives
  // the task and may be used by it.
  model_download::DownloadEnvironment environment{
      app.app_data_dir(),
      [&app](std::string payload) { app.emit(model_download::progress_event, std::move(payload)); },
      {}};
  app.pools().spawn_blocking([environment = std::move(environment), input = std::move(args->input),
                              state = args->state, sentry = args->sentry, reply = call.reply_later(),
                              command = call.command()] {
    run_async_command_part(command, [&] {
      auto result = sentry::report_command_result(
          *sentry, command, model_download::download_transcription_model(environment, *state, input));
      if (!result) return reply.reject(result.error());
      reply.resolve(model_download::write_download_result(*result));
    });
  });
}

void cancel_transcription_model_download(Call& call) {
  auto args = registry_arguments(call, records::read_cancel_transcription_model_download_input);
  if (!args) return;

  shell::AppHandle& app = call.app();
  app.pools().spawn_blocking([data_dir = app.app_data_dir(), id = std::move(args->input.model_id),
                              state = args->state, sentry = args->sentry, reply = call.reply_later(),
                              command = call.command()] {
    run_async_command_part(command, [&] {
      auto result = sentry::report_command_result(
          *sentry, command, model_download::cancel_transcription_model_download(data_dir, *state, id));
      if (!result) return reply.reject(result.error());
      reply.resolve("null");
    });
  });
}

void get_transcription_model_file_state(Call& call) {
  auto input = call.input("input", records::read_get_transcription_model_file_state_input);
  if (!input) return call.reject(input.error());
  auto sentry = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!sentry) return call.reject(sentry.error());
  auto state = sentry::report_command_result(
      sentry->get(), call.command(), model_download::model_file_state_query(call.app().app_data_dir(), input->model_id));
  if (!state) return call.reject(state.error());
  call.resolve(model_download::write_file_state(*state));
}

}  // namespace tavro::bridge
