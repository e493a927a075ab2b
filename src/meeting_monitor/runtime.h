// The monitor thread and its slot: at most one thread runs the monitor
// loop, over the sessions that its factory gives it, for one selection.
//
// Guaranteed: start() stops and joins a running thread before it starts a
// new one, so at most one runs; stop() with nothing running succeeds at
// once and logs nothing; otherwise it asks the thread to stop, waits for
// its end (the wait between scans ends at once, a running scan is
// finished) and reports a thread that ended by an exception. The thread is
// named "meeting-monitor" (the 15 bytes Linux keeps). Destroying the
// runtime stops a running thread. Events go to the pages through the
// shell's main-thread handle, so a thread that outlives the shell sends
// nothing.
// Threads: start() and stop() on the main thread (under the state's lock,
// which the thread never takes); the slot has a lock of its own, taken
// after the state's.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "meeting_monitor/catalogue.h"
#include "meeting_monitor/monitor_loop.h"
#include "meeting_monitor/status.h"
#include "platform/audio_sessions/sessions.h"
#include "shell/poison_mutex.h"

namespace shell {
class AppHandle;
}

namespace tavro::meeting_monitor {

// Makes the session reader of one monitor thread, on that thread.
using SessionsFactory = std::function<std::unique_ptr<platform::audio_sessions::AudioSessions>()>;

// The PulseAudio sessions of libpulse's default server.
SessionsFactory pulse_sessions_factory();

inline constexpr std::string_view kMonitorThreadName = "meeting-monitor";

class MeetingMonitorRuntime {
 public:
  explicit MeetingMonitorRuntime(SessionsFactory factory = pulse_sessions_factory(),
                                 std::chrono::milliseconds interval = kScanInterval);
  ~MeetingMonitorRuntime();
  MeetingMonitorRuntime(const MeetingMonitorRuntime&) = delete;
  MeetingMonitorRuntime& operator=(const MeetingMonitorRuntime&) = delete;

  // Errors: a failure of the stop, "start meeting monitor thread failed:
  // {}", "meeting monitor runtime lock poisoned".
  std::expected<MeetingMonitorStatus, std::string> start(shell::AppHandle& app,
                                                         const std::vector<MeetingApplicationId>& selection);
  // Errors: "meeting monitor thread panicked", "meeting monitor runtime lock
  // poisoned".
  std::expected<void, std::string> stop();

  // Whether a thread is in the slot (for tests).
  bool running();

 private:
  struct Running {
    std::shared_ptr<StopSignal> stop;
    std::shared_ptr<std::atomic<bool>> panicked;
    std::thread thread;
  };

  SessionsFactory factory_;
  std::chrono::milliseconds interval_;
  shell::PoisonMutex<std::optional<Running>> slot_;
};

}  // namespace tavro::meeting_monitor
