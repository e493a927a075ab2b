// A connection to the PulseAudio server (or PipeWire's PulseAudio service):
// a libpulse context on a threaded main loop of its own. The audio capture
// layer opens one per capture stream, so that each stream has its own thread;
// the device queries and the meeting monitor's session scans use short-lived
// or long-lived ones the same way.
//
// Reuse: open() a Connection, then either call the typed queries below, or,
// for any other libpulse call, take lock(), call the pa_context_* function
// with context() and a C callback whose userdata points at state that lives
// until the wait ends, and wait_until() that state says done; callbacks run
// on the loop thread with the lock held and call signal(). query<Info>()
// does exactly that for the info callbacks that end with an "eol" flag
// (sink inputs, source outputs, clients, sinks, sources, by index, by name
// or as lists):
//
//   connection->query<pa_sink_input_info>(
//       [](pa_context* c, auto callback, void* userdata) {
//         return pa_context_get_sink_input_info_list(c, callback, userdata);
//       },
//       [&](const pa_sink_input_info& info) { inputs.push_back(info.index); });
//
// Guaranteed: open() never starts a server (no autospawn) and waits at most
// the given time-out. The destructor disconnects, stops the loop thread and
// returns after it has ended, so no callback of this connection runs after
// it. A wait that ends early (failure, time-out) cancels its operation, so
// its callback never sees the caller's state afterwards. Error texts are
// libpulse's own ("Connection refused", "No such entity", "Timeout").
// Not guaranteed: the server's state between two queries.
// Threads: a Connection belongs to one thread at a time; every member but
// signal() must be called off the loop thread (a callback that calls them
// would wait for itself). signal() is for callbacks on the loop thread.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::platform::pulse {

struct ConnectOptions {
  // The client's name as other PulseAudio clients see it.
  std::string client_name = "Tavro";
  // None: libpulse's own choice ($PULSE_SERVER, the client configuration,
  // the session's server). Otherwise a server string ("unix:/path/native").
  std::optional<std::string> server;
  // The loop thread's name (at most 15 bytes are kept).
  std::string thread_name = "pulse-loop";
  // The longest time that opening and each later wait may take.
  std::chrono::milliseconds timeout{5000};
};

// The server's defaults; empty names when the server has none.
struct ServerInfo {
  std::string default_sink;
  std::string default_source;
  // The random number that the server draws when it starts: it tells one
  // run of a server from the next at the same address.
  std::uint32_t cookie = 0;
};

struct SourceInfo {
  std::string name;
  std::string description;
  pa_sample_spec sample_spec{};
  pa_channel_map channel_map{};
  // True for the monitor source of a sink (what the sink plays).
  bool is_monitor = false;
};

struct SinkInfo {
  std::string name;
  std::string description;
  pa_sample_spec sample_spec{};
  pa_channel_map channel_map{};
  // The source that delivers what this sink plays.
  std::string monitor_source;
};

class Connection {
 public:
  // Connects and waits until the context is ready.
  static std::expected<std::unique_ptr<Connection>, std::string> open(const ConnectOptions& options = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The loop's lock for the scope of the object.
  class Lock {
   public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };
  [[nodiscard]] Lock lock() { return Lock(loop_); }

  // Use with the lock held.
  pa_context* context() const { return context_; }
  pa_threaded_mainloop* loop() const { return loop_; }
  std::chrono::milliseconds timeout() const { return timeout_; }

  // With the lock held: lets the loop run until `done()` holds. Fails with
  // the context's error when the context fails or ends, and with "Timeout"
  // when `timeout` passes first.
  std::expected<void, std::string> wait_until(const Lock& held, const std::function<bool()>& done,
                                              std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // From a callback on the loop thread: wakes the waiters.
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }

  // With the lock held: libpulse's text for the context's last error.
  std::string error_text() const;

  // Runs one info operation to its end and hands each item to `on_item`
  // (called on the loop thread). `start(context, callback, userdata)` starts
  // it and returns its pa_operation. An operation that ends with an error
  // fails with libpulse's text for it; `missing_is_empty` makes "No such
  // entity" an empty result instead.
  template <class Info, class Start, class OnItem>
  std::expected<void, std::string> query(Start&& start, OnItem&& on_item, bool missing_is_empty = false);

  std::expected<ServerInfo, std::string> server_info();
  // None when no source or sink has that name.
  std::expected<std::optional<SourceInfo>, std::string> source_by_name(const std::string& name);
  std::expected<std::optional<SinkInfo>, std::string> sink_by_name(const std::string& name);

 private:
  Connection() = default;
  // Waits for `operation` to finish (taking it over); cancels it when the
  // wait fails.
  std::expected<void, std::string> finish_operation(const Lock& held, pa_operation* operation,
                                                    const std::function<bool()>& done);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::chrono::milliseconds timeout_{5000};
};

template <class Info, class Start, class OnItem>
std::expected<void, std::string> Connection::query(Start&& start, OnItem&& on_item, bool missing_is_empty) {
  struct Pending {
    Connection* connection;
    OnItem* on_item;
    bool done = false;
    int error = 0;
  } pending{this, &on_item};
  auto callback = [](pa_context* context, const Info* info, int eol, void* userdata) {
    auto* p = static_cast<Pending*>(userdata);
    if (eol < 0) {
      p->error = pa_context_errno(context);
      p->done = true;
    } else if (eol > 0 || info == nullptr) {
      p->done = true;
    } else {
      (*p->on_item)(*info);
      return;
    }
    p->connection->signal();
  };
  Lock held = lock();
  using Callback = void (*)(pa_context*, const Info*, int, void*);
  pa_operation* operation = start(context_, static_cast<Callback>(callback), &pending);
  if (auto finished = finish_operation(held, operation, [&] { return pending.done; }); !finished) return finished;
  if (pending.error != 0 && !(missing_is_empty && pending.error == PA_ERR_NOENTITY))
    return std::unexpected(std::string(pa_strerror(pending.error)));
  return {};
}

}  // namespace tavro::platform::pulse
