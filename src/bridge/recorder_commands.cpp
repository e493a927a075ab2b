// The recorder commands: the synchronous wrappers of both recorders, the
// microphone checks and "is_system_audio_paused", handled inside the
// dispatcher. Each obtains its arguments in its fixed order (the first that
// cannot be obtained is the reply, before any lock), takes its recorder's
// lock, runs the body, hands a failure to the crash-report client under the
// command's name, and replies.
#include <string>

#include "audio/recorder.h"
#include "audio/system_recorder.h"
#include "base/base64.h"
#include "base/fatal.h"
#include "base/json_quote.h"
#include "bridge/commands.h"
#include "bridge/reply.h"
#include "platform/audio/pulse_capture.h"
#include "sentry/client.h"

namespace tavro::bridge {
namespace {

using audio::AudioRecorderLock;
using audio::SystemAudioRecorderLock;

// The recorder behind its lock. Only these commands hold a recorder's lock,
// all on the main thread, and the bodies never leave by an exception while
// holding it, so a poisoned lock is an internal fault that ends the process.
template <class T>
typename shell::PoisonMutex<T>::Guard lock_recorder(shell::PoisonMutex<T>& recorder) {
  auto guard = recorder.lock();
  if (!guard) base::fatal("recorder lock poisoned");
  return std::move(*guard);
}

void report(const sentry::SentryRuntime& runtime, const Call& call, const std::string& error) {
  sentry::sentry_command_error_queue(runtime, call.command(), error);
}

// Replies null or rejects; a failure reported first.
void finish_reported(Call& call, const sentry::SentryRuntime& runtime, const std::expected<void, std::string>& result) {
  if (!result) report(runtime, call, result.error());
  call.finish(result);
}

// The shape of a command that runs `body` on the locked recorder and
// replies null.
template <class Lock, class Body>
void on_recorder(Call& call, Body body) {
  auto recorder = call.state<Lock>("recorder");
  if (!recorder) return call.reject(recorder.error());
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  std::expected<void, std::string> result;
  {
    auto locked = lock_recorder(recorder->get());
    result = body(*locked);
  }
  finish_reported(call, *runtime, result);
}

// "start_…": the handle is stored before the start, and the lock is held
// until the failure has been reported.
template <class Lock, class Start>
void start_command(Call& call, Start start) {
  auto recorder = call.state<Lock>("recorder");
  if (!recorder) return call.reject(recorder.error());
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  std::expected<void, std::string> result;
  {
    auto locked = lock_recorder(recorder->get());
    locked->app = &call.app();
    result = start(*locked);
    if (!result) report(*runtime, call, result.error());
  }
  call.finish(result);
}

template <class Lock, class Stop>
void stop_command(Call& call, Stop stop) {
  auto recorder = call.state<Lock>("recorder");
  if (!recorder) return call.reject(recorder.error());
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  auto path = call.value<std::string>("path");
  if (!path) return call.reject(path.error());
  std::expected<std::string, std::string> written;
  {
    auto locked = lock_recorder(recorder->get());
    written = stop(*locked, *path, call.app().app_data_dir());
  }
  if (!written) {
    report(*runtime, call, written.error());
    return call.reject(written.error());
  }
  call.resolve(base::json_quoted(*written));
}

// The bytes are encoded while the lock is held, and the lock released
// before the report.
template <class Lock, class Stop>
void stop_to_bytes_command(Call& call, Stop stop) {
  auto recorder = call.state<Lock>("recorder");
  if (!recorder) return call.reject(recorder.error());
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  std::expected<std::string, std::string> encoded;
  {
    auto locked = lock_recorder(recorder->get());
    auto bytes = stop(*locked);
    encoded = bytes ? std::expected<std::string, std::string>(base::base64_encode(*bytes))
                    : std::unexpected(std::move(bytes.error()));
  }
  if (!encoded) {
    report(*runtime, call, encoded.error());
    return call.reject(encoded.error());
  }
  call.resolve(base::json_quoted(*encoded));
}

template <class Lock, class Query>
void query_command(Call& call, Query query) {
  auto recorder = call.state<Lock>("recorder");
  if (!recorder) return call.reject(recorder.error());
  bool value = false;
  {
    auto locked = lock_recorder(recorder->get());
    value = query(*locked);
  }
  call.resolve(json_flag(value));
}

}  // namespace

void is_system_audio_paused(Call& call) {
  query_command<SystemAudioRecorderLock>(call, audio::system_recorder_is_paused);
}

void start_recording(Call& call) { start_command<AudioRecorderLock>(call, audio::recorder_start); }

void stop_recording(Call& call) { stop_command<AudioRecorderLock>(call, audio::recorder_stop); }

void stop_recording_to_bytes(Call& call) {
  stop_to_bytes_command<AudioRecorderLock>(call, audio::recorder_stop_to_bytes);
}

void pause_recording(Call& call) { on_recorder<AudioRecorderLock>(call, audio::recorder_pause); }

void resume_recording(Call& call) { on_recorder<AudioRecorderLock>(call, audio::recorder_resume); }

void cancel_recording(Call& call) {
  on_recorder<AudioRecorderLock>(call, [](audio::AudioRecorder& recorder) -> std::expected<void, std::string> {
    audio::recorder_cancel(recorder);
    return {};
  });
}

void is_recording(Call& call) { query_command<AudioRecorderLock>(call, audio::recorder_is_recording); }

void is_paused(Call& call) { query_command<AudioRecorderLock>(call, audio::recorder_is_paused); }

void check_microphone_permission(Call& call) {
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  auto checked = audio::recorder_check_microphone(*platform::audio::system_audio_capture());
  if (!checked) {
    report(*runtime, call, checked.error());
    return call.reject(checked.error());
  }
  call.resolve(json_flag(*checked));
}

void check_microphone_hardware(Call& call) {
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  call.resolve(json_flag(audio::microphone_hardware_present(*platform::audio::system_audio_capture())));
}

void start_system_audio_recording(Call& call) {
  start_command<SystemAudioRecorderLock>(call, audio::system_recorder_start);
}

void stop_system_audio_recording(Call& call) {
  stop_command<SystemAudioRecorderLock>(call, audio::system_recorder_stop);
}

void stop_system_audio_recording_to_bytes(Call& call) {
  stop_to_bytes_command<SystemAudioRecorderLock>(call, audio::system_recorder_stop_to_bytes);
}

void pause_system_audio_recording(Call& call) {
  on_recorder<SystemAudioRecorderLock>(call, audio::system_recorder_pause);
}

void resume_system_audio_recording(Call& call) {
  on_recorder<SystemAudioRecorderLock>(call, audio::system_recorder_resume);
}

void cancel_system_audio_recording(Call& call) {
  on_recorder<SystemAudioRecorderLock>(
      call, [](audio::SystemAudioRecorder& recorder) -> std::expected<void, std::string> {
        audio::system_recorder_cancel(recorder);
        return {};
      });
}

void is_system_audio_recording(Call& call) {
  query_command<SystemAudioRecorderLock>(call, audio::system_recorder_is_recording);
}

}  // namespace tavro::bridge
