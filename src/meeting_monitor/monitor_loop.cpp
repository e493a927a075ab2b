/*
 * Runs the scan loop and turns each scan's difference from the table into events. The loop owns
 * the table and the scan number and passes both to the scan step, which collects sessions,
 * replaces the table and then logs and emits the changes. The stop signal carries a request in
 * from another thread: the loop checks it before each scan and sleeps on it afterwards.
 */
#include "meeting_monitor/monitor_loop.h"

#include <limits>

#include "base/clock.h"
#include "base/debug_text.h"
#include "meeting_monitor/log_target.h"
#include "meeting_monitor/scan.h"
#include "shell/log.h"

namespace tavro::meeting_monitor {
namespace {

void log_emit(std::string_view kind, const MeetingSessionEvent& event) {
  LOG_INFO(kLogTarget, "[meeting-monitor] emit {} app_id={} pid={} process_path={} session_id={}", kind,
           meeting_application(event.app_id).log_name, event.pid,
           event.process_path ? base::debug_form("Some", {*event.process_path}) : std::string("None"),
           event.session_id);
}

}  // namespace

void StopSignal::request() {
  {
    // Set under the mutex, as otherwise the request could fall between the waiter's check and its
    // sleep, and the wake-up would be lost.
    std::lock_guard lock(mutex_);
    requested_ = true;
  }
  changed_.notify_all();
}

bool StopSignal::requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

bool StopSignal::wait_for(std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex_);
  ++waits_;
  // The predicate makes a request from before the wait return at once and sends spurious wake-ups
  // back to sleep; on a time-out the flag's value is the result.
  return changed_.wait_for(lock, interval, [&] { return requested_; });
}

std::uint64_t StopSignal::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

bool scan_and_report(platform::audio_sessions::AudioSessions& sessions, std::span<const MeetingApplicationId> selection,
                     ActiveSessionTable& table, std::uint64_t index, const EmitEvent& emit) {
  auto report = collect_active_sessions(sessions, selection, base::now_unix_millis());
  if (!report) {
    LOG_WARN(kLogTarget, "[meeting-monitor] collect active sessions failed: {}", report.error());
    return false;
  }
  if (index % 10 == 0 || report->counters.matched > 0)
    LOG_INFO(kLogTarget, "{}", scan_log_line(index, selection, *report));
  auto changes = table.replace(std::move(report->sessions), base::now_unix_millis());
  for (const auto& event : changes.active) {
    log_emit("active", event);
    emit(kSessionActiveEvent, write_meeting_session_event(event));
  }
  for (const auto& event : changes.inactive) {
    log_emit("inactive", event);
    emit(kSessionInactiveEvent, write_meeting_session_event(event));
  }
  return true;
}

void run_monitor_loop(platform::audio_sessions::AudioSessions& sessions, const std::vector<MeetingApplicationId>& selection,
                      StopSignal& stop, const EmitEvent& emit, std::chrono::milliseconds interval) {
  LOG_INFO(kLogTarget, "[meeting-monitor] pulse loop started");
  ActiveSessionTable table;
  std::uint64_t index = 0;
  while (!stop.requested()) {
    // Stays at the maximum instead of wrapping to 0.
    if (index < std::numeric_limits<std::uint64_t>::max()) ++index;
    // The result is dropped because a failed scan has logged its own warning and the next round
    // tries again.
    if (!selection.empty()) (void)scan_and_report(sessions, selection, table, index, emit);
    if (stop.wait_for(interval)) break;
  }
  LOG_INFO(kLogTarget, "[meeting-monitor] pulse loop stopped");
}

}  // namespace tavro::meeting_monitor
