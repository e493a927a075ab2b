// The engine commands as async tasks: the arguments in their order, the
// part of each body that only looks and copies on the async pool, the engine
// work on the blocking pool, and one reply, with every failure handed to the
// crash-report client before it is answered.
#include <memory>
#include <utility>

#include "base/os_error.h"
#include "bindings/vantor/batch_commands.h"
#include "bindings/vantor/runtime_models.h"
#include "bindings/vantor/stream_commands.h"
#include "bridge/blocking_work.h"
#include "bridge/commands.h"
#include "bridge/reply.h"
#include "platform/exe_dir.h"
#include "records/stream_inputs.h"
#include "sentry/client.h"

namespace tavro::bridge {
namespace {

using sentry::SentryRuntime;

// The managed state object of type T, shared with the work that outlives the
// handler; `key` names it when it is missing.
template <class T>
std::expected<std::shared_ptr<T>, std::string> shared_state(Call& call, std::string_view key) {
  // The managed pointer is asked for first because it can be copied into work that runs after the
  // handler returns. The second look-up is made only for its error text, so it relies on
  // `call.state` failing whenever `try_get` found nothing.
  if (auto found = call.app().state().try_get<T>()) return found;
  return std::unexpected(call.state<T>(key).error());
}

// The end of one engine command: a failure goes to the crash-report client,
// then every outcome is the call's one reply.
class Ending {
 public:
  // Constructing an Ending turns the call into one answered later. Handlers therefore use
  // `call.reject` for whatever fails before this point and `fail` or `resolve` for whatever comes
  // after, and never mix the two for one outcome. The command name is held by value, so it can
  // still be read once the handler has returned.
  Ending(Call& call, std::shared_ptr<SentryRuntime> sentry)
      : reply_(call.reply_later()), sentry_(std::move(sentry)), command_(call.command()) {}

  // Reports first and replies second, so the report is already handed over when the caller sees
  // the error. The method is const because the completion lambda in `finish_on_blocking_pool` is
  // not mutable and holds its Ending as a const member.
  void fail(const std::string& error) const {
    sentry::sentry_command_error_queue(*sentry_, command_, error);
    reply_.reject(error);
  }
  void resolve(std::string json) const { reply_.resolve(std::move(json)); }

  const std::string& command() const { return command_; }

 private:
  LaterReply reply_;
  std::shared_ptr<SentryRuntime> sentry_;
  std::string command_;
};

// Runs `work` on the blocking pool and replies with `write(value)` or the error.
template <class T, class Write>
void finish_on_blocking_pool(Call& call, Ending ending, std::function<std::expected<T, std::string>()> work,
                             Write write) {
  // The name is copied out before the call below, because the completion lambda takes `ending` by
  // move and the arguments of one call have no fixed order of evaluation.
  const std::string command = ending.command();
  run_blocking_work<T>(call.app().pools(), command, std::move(work),
                       [ending = std::move(ending), write](std::expected<T, std::string> outcome) {
                         // The early return keeps the two outcomes apart: an error is reported and
                         // rejected, and `write` runs only when there is a value to turn into
                         // JSON.
                         if (!outcome) return ending.fail(outcome.error());
                         ending.resolve(write(std::move(*outcome)));
                       });
}

// Takes the empty value that `no_value` produces, so commands without a result pass through the
// same template as those with one.
std::string null_reply(std::monostate) { return std::string(json_null); }
// The helper is named for errors but serves here to encode a successful text as a JSON string. The
// message of `vantor_stream_create`, for one, reaches the caller with its quotes.
std::string text_reply(std::string text) { return command_error_to_json(text); }

// std::expected<void, …> as a value the blocking helper carries.
std::expected<std::monostate, std::string> no_value(const std::expected<void, std::string>& outcome) {
  // `finish_on_blocking_pool` passes `*outcome` to its writer, and an expected of void has nothing
  // to pass. A monostate stands in on success, while the error text is carried over as it is.
  if (!outcome) return std::unexpected(outcome.error());
  return std::monostate{};
}

// Obtains the crash-report client, the last argument of every engine command.
std::expected<std::shared_ptr<SentryRuntime>, std::string> sentry_argument(Call& call) {
  return shared_state<SentryRuntime>(call, "sentryRuntime");
}

// The seven stream commands that act on the current stream: look-up on the
// async pool, then `work` with the reference on the blocking pool.
template <class T, class Write>
void on_current_stream(Call& call, std::function<std::expected<T, std::string>(
                                       std::shared_ptr<vantor::VantorStreamInstance>, std::filesystem::path)>
                                       work,
                       Write write) {
  // The client has to be found before anything else, since Ending cannot report without it. If it
  // is missing, the call is rejected directly with no report.
  auto runtime = sentry_argument(call);
  if (!runtime) return call.reject(runtime.error());
  Ending ending(call, *runtime);
  auto state = shared_state<vantor::VantorStreamState>(call, "app");
  if (!state) return ending.fail(state.error());
  // The current stream is looked up here, before any work is queued, so a call without a stream
  // fails without starting a blocking task.
  auto stream = vantor::vantor_stream_current(**state);
  if (!stream) return ending.fail(stream.error());
  // The lambda owns a reference to the stream and a copy of the folder path. If another command
  // replaces or takes the current stream while this work waits, the instance it was given stays
  // alive. It is mutable because the reference is moved on into `work`, which makes it good for a
  // single run.
  finish_on_blocking_pool<T>(
      call, std::move(ending),
      [work = std::move(work), stream = std::move(*stream), exe_dir = (*state)->exe_dir]() mutable {
        return work(std::move(stream), exe_dir);
      },
      write);
}

}  // namespace

// Handles its steps in a fixed order: read the config, find the crash-report client, find the
// engine state, begin, then queue the load. A config that cannot be read is answered by
// `call.reject`, before an Ending exists to report it.
void vantor_init(Call& call) {
  auto config = call.input("config", records::read_init_config);
  if (!config) return call.reject(config.error());
  auto runtime = sentry_argument(call);
  if (!runtime) return call.reject(runtime.error());
  Ending ending(call, *runtime);
  auto state = shared_state<vantor::VantorState>(call, "app");
  if (!state) return ending.fail(state.error());
  // Beginning happens in the handler rather than in the queued work, so a refused start is
  // answered at once and nothing reaches the blocking pool.
  auto start = vantor::vantor_init_begin(**state);
  if (!start) return ending.fail(start.error());
  // The in-progress flag is cleared when the work has ended, or when it is
  // dropped without running.
  auto in_progress = std::make_shared<vantor::InitStart>(std::move(*start));
  // std::function needs a target that can be copied, so the start record travels in a shared_ptr
  // and all copies of the lambda refer to the same one. The captured state pointer likewise keeps
  // the engine state alive until the load has ended.
  finish_on_blocking_pool<std::string>(
      call, std::move(ending),
      [state = *state, config = std::move(*config), in_progress]() {
        return vantor::vantor_init_task(*state, config, in_progress->exe_dir, in_progress->run_log_file_path);
      },
      text_reply);
}

// Both paths are read before the client and the state are looked up, so an argument error wins
// over a missing state when both apply.
void vantor_process(Call& call) {
  auto audio_path = call.value<std::string>("audioPath");
  if (!audio_path) return call.reject(audio_path.error());
  auto json_path = call.optional_text("jsonPath");
  if (!json_path) return call.reject(json_path.error());
  auto runtime = sentry_argument(call);
  if (!runtime) return call.reject(runtime.error());
  Ending ending(call, *runtime);
  auto state = shared_state<vantor::VantorState>(call, "app");
  if (!state) return ending.fail(state.error());
  // Must run before the lambda below is built, because the two paths it reads here are moved into
  // that lambda.
  auto instance = vantor::vantor_process_begin(**state, *audio_path, *json_path);
  if (!instance) return ending.fail(instance.error());
  finish_on_blocking_pool<records::VantorProcessResult>(
      call, std::move(ending),
      [instance = std::move(*instance), audio_path = std::move(*audio_path), json_path = std::move(*json_path)]() mutable
          -> std::expected<records::VantorProcessResult, std::string> {
        return vantor::vantor_process_task(std::move(instance), audio_path, json_path);
      },
      records::write_vantor_process_result);
}

// Split in two like `vantor_process`: the instance is obtained in the handler, where a refusal is
// answered at once, and the work then owns that instance and hands it on to the stop task.
void vantor_stop(Call& call) {
  auto runtime = sentry_argument(call);
  if (!runtime) return call.reject(runtime.error());
  Ending ending(call, *runtime);
  auto state = shared_state<vantor::VantorState>(call, "app");
  if (!state) return ending.fail(state.error());
  auto instance = vantor::vantor_stop_begin(**state);
  if (!instance) return ending.fail(instance.error());
  finish_on_blocking_pool<std::monostate>(
      call, std::move(ending),
      [instance = std::move(*instance)]() mutable { return no_value(vantor::vantor_stop_task(std::move(instance))); },
      null_reply);
}

void vantor_finalize(Call& call) {
  auto runtime = sentry_argument(call);
  if (!runtime) return call.reject(runtime.error());
  Ending ending(call, *runtime);
  auto state = shared_state<vantor::VantorState>(call, "app");
  if (!state) return ending.fail(state.error());
  // Finalizing runs in the handler itself and queues no blocking work, so its outcome is answered
  // through the Ending straight away, with JSON null on success.
  if (auto finalized = vantor::vantor_finalize(**state); !finalized) return ending.fail(finalized.error());
  ending.resolve(std::string(json_null));
}

void vantor_append_trace_log(Call& call) {
  auto message = call.value<std::string>("message");
  if (!message) return call.reject(message.error());
  auto runtime = sentry_argument(call);
  if (!runtime) return call.reject(runtime.error());
  Ending ending(call, *runtime);
  auto state = shared_state<vantor::VantorState>(call, "app");
  if (!state) return ending.fail(state.error());
  // Only the folder path and the message are copied in. The work holds no reference to the engine
  // state and does not depend on it after the handler returns.
  finish_on_blocking_pool<std::monostate>(
      call, std::move(ending),
      [exe_dir = (*state)->exe_dir, message = std::move(*message)] {
        return no_value(vantor::vantor_append_trace_log_task(exe_dir, message));
      },
      null_reply);
}

void vantor_stream_create(Call& call) {
  auto config = call.input("config", records::read_stream_create_config);
  if (!config) return call.reject(config.error());
  auto runtime = sentry_argument(call);
  if (!runtime) return call.reject(runtime.error());
  Ending ending(call, *runtime);
  auto state = shared_state<vantor::VantorStreamState>(call, "app");
  if (!state) return ending.fail(state.error());
  // There is no begin step and no need for a current stream, so the whole creation runs in the
  // blocking task. The lambda holds its own pointer to the state, which keeps `state->exe_dir`
  // valid while the engine loads.
  finish_on_blocking_pool<std::string>(
      call, std::move(ending),
      [state = *state, config = std::move(*config)] {
        return vantor::vantor_stream_create_task(*state, config, state->exe_dir);
      },
      text_reply);
}

void vantor_stream_accept_waveform(Call& call) {
  // The input is read before the stream is looked up, so malformed input is answered as such even
  // when no stream exists.
  auto input = call.input("input", records::read_stream_accept_waveform_input);
  if (!input) return call.reject(input.error());
  on_current_stream<std::monostate>(
      call,
      [input = std::move(*input)](std::shared_ptr<vantor::VantorStreamInstance> stream, std::filesystem::path exe_dir) {
        return no_value(vantor::vantor_stream_accept_task(std::move(stream), input, exe_dir));
      },
      null_reply);
}

void vantor_stream_process(Call& call) {
  on_current_stream<std::monostate>(
      call,
      [](std::shared_ptr<vantor::VantorStreamInstance> stream, std::filesystem::path exe_dir) {
        return no_value(vantor::vantor_stream_process_task(std::move(stream), exe_dir));
      },
      null_reply);
}

void vantor_stream_get_result(Call& call) {
  // The task already returns a value or an error, so it is passed as a plain function pointer and
  // needs no `no_value` around it.
  on_current_stream<records::VantorStreamResult>(call, &vantor::vantor_stream_get_result_task,
                                                 records::write_vantor_stream_result);
}

void vantor_stream_get_buffer_info(Call& call) {
  on_current_stream<records::VantorStreamBufferInfo>(call, &vantor::vantor_stream_buffer_info_task,
                                                     records::write_vantor_stream_buffer_info);
}

void vantor_stream_input_finished(Call& call) {
  // The folder path is left unnamed because this task takes only the stream; the parameter is
  // there to fit the signature that `on_current_stream` calls.
  on_current_stream<std::monostate>(
      call,
      [](std::shared_ptr<vantor::VantorStreamInstance> stream, std::filesystem::path) {
        return no_value(vantor::vantor_stream_input_finished_task(std::move(stream)));
      },
      null_reply);
}

// "vantor_stream_reset" and "vantor_stream_stop".
void vantor_stream_reset(Call& call) {
  // One handler serves both names. Ending takes its name from `call.command()`, so a failure is
  // still reported under the name the caller used.
  on_current_stream<std::monostate>(
      call,
      [](std::shared_ptr<vantor::VantorStreamInstance> stream, std::filesystem::path) {
        return no_value(vantor::vantor_stream_reset_task(std::move(stream)));
      },
      null_reply);
}

void vantor_stream_destroy(Call& call) {
  auto runtime = sentry_argument(call);
  if (!runtime) return call.reject(runtime.error());
  Ending ending(call, *runtime);
  auto state = shared_state<vantor::VantorStreamState>(call, "app");
  if (!state) return ending.fail(state.error());
  // Takes the stream out of the state instead of borrowing it, so later stream commands find none
  // and answer that no stream is initialized.
  auto stream = vantor::vantor_stream_take(**state);
  if (!stream) return ending.fail(stream.error());
  // A successful take can still yield a null pointer, which means there was no stream. That counts
  // as done, so destroying twice replies null both times and reports nothing.
  if (!*stream) return ending.resolve(std::string(json_null));
  finish_on_blocking_pool<std::monostate>(
      call, std::move(ending),
      [stream = std::move(*stream)]() mutable { return no_value(vantor::vantor_stream_destroy_task(std::move(stream))); },
      null_reply);
}

// Unlike the engine commands, this one uses no Ending: it answers within the handler and its
// failure goes through `call.reject` alone.
void get_transcription_runtime_resources(Call& call) {
  const std::filesystem::path resource_dir = call.app().path_variables().resource;
  std::expected<std::filesystem::path, std::string> resources_at = resource_dir;
  // An unknown folder does not end the command here. It is passed on as an error value, as is a
  // failed look-up of the executable path, and the resolver gets both to decide on.
  if (resource_dir.empty()) resources_at = std::unexpected(std::string("the resource folder is not known"));
  const auto exe_path = platform::current_exe_path();
  std::expected<std::filesystem::path, std::string> exe;
  if (exe_path) exe = *exe_path;
  else exe = std::unexpected(base::os_error_text(exe_path.error()));
  auto resources = vantor::runtime_models_resolve(resources_at, exe);
  if (!resources) return call.reject(resources.error());
  call.resolve(records::write_transcription_runtime_resources(std::move(*resources)));
}

}  // namespace tavro::bridge
