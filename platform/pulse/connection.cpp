/*
 * Runs a libpulse context on its own loop thread and turns its asynchronous replies into blocking
 * calls. A caller takes the lock, starts an operation and sleeps in wait_until(); callbacks on the
 * loop thread store their result in the caller's stack state and signal() it awake.
 * finish_operation() adds the handling of the operation object, and the typed queries build on it.
 * The loop lock guards all state shared by the two threads.
 */
#include "platform/pulse/connection.h"

#include <pulse/rtclock.h>

#include <utility>

namespace tavro::platform::pulse {
namespace {

bool context_ended(pa_context_state_t state) {
  return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

// A time event that marks a flag and wakes the waiters when it fires.
struct Deadline {
  Connection* connection;
  bool passed = false;
};

// Runs on the loop thread with the lock held, so the flag needs no protection of its own.
void deadline_passed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
  auto* deadline = static_cast<Deadline*>(userdata);
  deadline->passed = true;
  deadline->connection->signal();
}

std::string text_or_empty(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

std::expected<std::unique_ptr<Connection>, std::string> Connection::open(const ConnectOptions& options) {
  // From here on an early return destroys a half-built connection, so the destructor must cope
  // with a null loop or context.
  std::unique_ptr<Connection> connection(new Connection());
  connection->timeout_ = options.timeout;
  connection->loop_ = pa_threaded_mainloop_new();
  if (!connection->loop_) return std::unexpected(std::string("Cannot create the PulseAudio main loop"));
  pa_threaded_mainloop_set_name(connection->loop_, options.thread_name.substr(0, 15).c_str());
  connection->context_ =
      pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), options.client_name.c_str());
  if (!connection->context_) return std::unexpected(std::string("Cannot create the PulseAudio context"));
  // Set before the loop starts and the context connects, so no state change goes by without a
  // wake-up.
  pa_context_set_state_callback(
      connection->context_, [](pa_context*, void* userdata) { static_cast<Connection*>(userdata)->signal(); },
      connection.get());
  if (pa_threaded_mainloop_start(connection->loop_) < 0)
    return std::unexpected(std::string("Cannot start the PulseAudio main loop"));

  // Declared after `connection`, so on an error return the lock is released before the destructor
  // runs, which has to stop the loop without holding it.
  Lock held = connection->lock();
  const char* server = options.server ? options.server->c_str() : nullptr;
  if (pa_context_connect(connection->context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return std::unexpected(connection->error_text());
  pa_context* context = connection->context_;
  auto ready = connection->wait_until(held, [context] {
    const auto state = pa_context_get_state(context);
    return state == PA_CONTEXT_READY || context_ended(state);
  });
  if (!ready) return std::unexpected(ready.error());
  // The wait also ends well when the context has failed or terminated, so the state must be
  // checked again.
  if (pa_context_get_state(context) != PA_CONTEXT_READY) return std::unexpected(connection->error_text());
  return connection;
}

Connection::~Connection() {
  if (loop_) {
    {
      Lock held = lock();
      if (context_) {
        // Removed first, so that disconnecting does not call back into an object being destroyed.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
      }
    }
    // Returns after the loop thread has ended.
    pa_threaded_mainloop_stop(loop_);
  }
  // Released only once the loop thread has ended, and before the loop whose API the context uses.
  if (context_) pa_context_unref(context_);
  if (loop_) pa_threaded_mainloop_free(loop_);
}

std::expected<void, std::string> Connection::wait_until(const Lock&, const std::function<bool()>& done,
                                                        std::optional<std::chrono::milliseconds> timeout) {
  if (done()) return {};
  Deadline deadline{this};
  const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(timeout.value_or(timeout_));
  // The time is absolute, in microseconds: a time-out of 5000 ms adds 5,000,000 to the current
  // clock value.
  pa_time_event* event = pa_context_rttime_new(context_, pa_rtclock_now() + static_cast<pa_usec_t>(limit.count()),
                                               deadline_passed, &deadline);
  std::expected<void, std::string> result;
  // A wake-up does not say what happened, so each one tests everything again. done() comes first:
  // a result that arrives together with the deadline counts as success.
  while (!done()) {
    const auto state = pa_context_get_state(context_);
    if (context_ended(state)) {
      result = std::unexpected(error_text());
      break;
    }
    if (deadline.passed) {
      result = std::unexpected(std::string(pa_strerror(PA_ERR_TIMEOUT)));
      break;
    }
    // Releases the lock while asleep and holds it again on return; callbacks can run only in
    // between.
    pa_threaded_mainloop_wait(loop_);
  }
  // The event points at `deadline` on this stack, so it must be freed before returning, while the
  // lock is still held.
  if (event) pa_threaded_mainloop_get_api(loop_)->time_free(event);
  return result;
}

std::string Connection::error_text() const { return pa_strerror(pa_context_errno(context_)); }

std::expected<void, std::string> Connection::finish_operation(const Lock& held, pa_operation* operation,
                                                              const std::function<bool()>& done) {
  if (!operation) return std::unexpected(error_text());
  // An operation can end without its callback having set the caller's state, so leaving the
  // running state also ends the wait.
  auto finished = wait_until(held, [&] { return done() || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
  // After a cancel the callback no longer runs, which matters because its userdata is on the
  // caller's stack.
  if (!finished || !done()) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  if (!finished) return finished;
  if (!done()) return std::unexpected(error_text());
  return {};
}

std::expected<ServerInfo, std::string> Connection::server_info() {
  struct Pending {
    Connection* connection;
    std::optional<ServerInfo> info;
  } pending{this, std::nullopt};
  Lock held = lock();
  pa_operation* operation = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* userdata) {
        auto* p = static_cast<Pending*>(userdata);
        // Set even when the server sends no info: a filled optional is what marks the reply as
        // arrived, here with empty names and cookie 0.
        p->info = ServerInfo{};
        if (info)
          p->info = ServerInfo{text_or_empty(info->default_sink_name), text_or_empty(info->default_source_name),
                               info->cookie};
        p->connection->signal();
      },
      &pending);
  if (auto finished = finish_operation(held, operation, [&] { return pending.info.has_value(); }); !finished)
    return std::unexpected(finished.error());
  return std::move(*pending.info);
}

std::expected<std::optional<SourceInfo>, std::string> Connection::source_by_name(const std::string& name) {
  std::optional<SourceInfo> found;
  auto queried = query<pa_source_info>(
      [&](pa_context* c, auto callback, void* userdata) {
        return pa_context_get_source_info_by_name(c, name.c_str(), callback, userdata);
      },
      [&](const pa_source_info& info) {
        // The strings are copied because libpulse's info is valid only during the callback. A
        // source that monitors no sink has PA_INVALID_INDEX here.
        found = SourceInfo{text_or_empty(info.name), text_or_empty(info.description), info.sample_spec,
                           info.channel_map, info.monitor_of_sink != PA_INVALID_INDEX};
      },
      /*missing_is_empty=*/true);
  if (!queried) return std::unexpected(queried.error());
  return found;
}

std::expected<std::optional<SinkInfo>, std::string> Connection::sink_by_name(const std::string& name) {
  std::optional<SinkInfo> found;
  // An unknown name ends the query without an error and without an item, so `found` stays empty;
  // other failures return their text.
  auto queried = query<pa_sink_info>(
      [&](pa_context* c, auto callback, void* userdata) {
        return pa_context_get_sink_info_by_name(c, name.c_str(), callback, userdata);
      },
      [&](const pa_sink_info& info) {
        found = SinkInfo{text_or_empty(info.name), text_or_empty(info.description), info.sample_spec,
                         info.channel_map, text_or_empty(info.monitor_source_name)};
      },
      /*missing_is_empty=*/true);
  if (!queried) return std::unexpected(queried.error());
  return found;
}

}  // namespace tavro::platform::pulse
