/*
 * Starts, stops and replaces the one thread that runs run_monitor_loop. start() goes through
 * stop() first, launches a closure that owns its inputs, and then stores the thread in the slot
 * with the stop signal and the panicked flag it shares. stop() empties the slot, raises the
 * signal, joins the thread and reads the flag. Session events take the opposite way: the thread
 * posts them to the main thread, which emits them.
 */
#include "meeting_monitor/runtime.h"

#include <pthread.h>

#include <system_error>

#include "base/os_error.h"
#include "meeting_monitor/log_target.h"
#include "platform/audio_sessions/pulse_sessions.h"
#include "shell/app_handle.h"
#include "shell/log.h"

namespace tavro::meeting_monitor {

SessionsFactory pulse_sessions_factory() {
  return [] { return std::make_unique<platform::audio_sessions::PulseSessions>(); };
}

MeetingMonitorRuntime::MeetingMonitorRuntime(SessionsFactory factory, std::chrono::milliseconds interval)
    : factory_(std::move(factory)), interval_(interval) {}

// A joinable std::thread that is destroyed ends the process, so the thread is joined here; a
// destructor has no way to return the error.
MeetingMonitorRuntime::~MeetingMonitorRuntime() { (void)stop(); }

std::expected<MeetingMonitorStatus, std::string> MeetingMonitorRuntime::start(
    shell::AppHandle& app, const std::vector<MeetingApplicationId>& selection) {
  // If the old thread ended by an exception, this returns its error and starts nothing. The slot
  // is empty by then, so a second start() goes ahead.
  if (auto stopped = stop(); !stopped) return std::unexpected(stopped.error());
  LOG_INFO(kLogTarget, "[meeting-monitor] start requested selected_application_ids={}", log_names(selection));

  // Shared by the closure and the slot's entry, so neither side depends on the other's lifetime.
  auto signal = std::make_shared<StopSignal>();
  auto panicked = std::make_shared<std::atomic<bool>>(false);
  // The thread owns what it uses: the main-thread handle (never the shell),
  // its own copy of the selection, the factory and the signals.
  auto body = [handle = app.main_thread_handle(), selection, factory = factory_, interval = interval_, signal,
               panicked] {
    ::pthread_setname_np(::pthread_self(), std::string(kMonitorThreadName).c_str());
    // An exception that left the thread's function would call std::terminate. The factory is
    // called inside the try, so its failure is reported the same way as the loop's.
    try {
      auto sessions = factory();
      run_monitor_loop(*sessions, selection, *signal,
                       [&handle](std::string_view event, std::string payload) {
                         (void)handle->post([event = std::string(event), payload = std::move(payload)](
                                                shell::AppHandle& app) { app.emit(event, payload); });
                       },
                       interval);
    } catch (...) {
      panicked->store(true);
    }
  };
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error& error) {
    return std::unexpected("start meeting monitor thread failed: " + base::os_error_text(error.code()));
  }

  auto slot = slot_.lock();
  if (!slot) {
    // Nobody can reach the thread through the slot: end it here.
    signal->request();
    // Returning without the join would destroy a joinable thread.
    thread.join();
    return std::unexpected(std::string("meeting monitor runtime lock poisoned"));
  }
  **slot = Running{std::move(signal), std::move(panicked), std::move(thread)};
  return MeetingMonitorStatus::Started;
}

std::expected<void, std::string> MeetingMonitorRuntime::stop() {
  auto slot = slot_.lock();
  if (!slot) return std::unexpected(std::string("meeting monitor runtime lock poisoned"));
  // Emptied before the outcome is known, so a panic is reported once and the next stop() succeeds.
  std::optional<Running> running = std::exchange(**slot, std::nullopt);
  if (!running) return {};
  LOG_INFO(kLogTarget, "[meeting-monitor] stop requested");
  running->stop->request();
  // Joined with the slot's lock held, as a start that comes meanwhile must
  // find the slot empty only after this thread has ended.
  running->thread.join();
  // Read after the join, when the thread can no longer set it.
  if (running->panicked->load()) return std::unexpected(std::string("meeting monitor thread panicked"));
  return {};
}

// Stays true for a thread that ended by an exception until stop() or start() clears the slot; a
// poisoned lock gives false.
bool MeetingMonitorRuntime::running() {
  auto slot = slot_.lock();
  return slot && (*slot)->has_value();
}

}  // namespace tavro::meeting_monitor
