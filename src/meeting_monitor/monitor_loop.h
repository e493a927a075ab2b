// The life of the monitor thread: scan the audio sessions, tell the pages
// what changed, wait one interval, until a stop is asked for.
//
// Guaranteed: the first scan starts at once; a stop ends the wait between
// scans at once (a running scan is finished first); with an empty
// selection no session is read, nothing is logged per scan and nothing is
// sent. A failed scan logs one warning, sends nothing and keeps the table,
// so the sessions it had are reported gone only by the next successful
// scan that misses them; as a restarted sound server gives its streams keys
// of their own, that scan reports the earlier server's sessions gone and
// the new ones started. Active events of a scan come before its inactive
// events. Stopping drops the table without sending anything.
// Threads: run_monitor_loop and scan_and_report run on the monitor thread;
// StopSignal::request may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "meeting_monitor/catalogue.h"
#include "meeting_monitor/session_table.h"
#include "platform/audio_sessions/sessions.h"

namespace tavro::meeting_monitor {

// Set once; wakes the loop's wait.
class StopSignal {
 public:
  void request();
  bool requested() const;
  // Waits until a stop is requested or `interval` has passed; true when
  // stopped.
  bool wait_for(std::chrono::milliseconds interval);
  // How many waits have begun: the loop waits once after each scan, so a
  // test can tell how far it has come.
  std::uint64_t waits() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
  std::uint64_t waits_ = 0;
};

// Sends one event with its JSON payload to every window; may fail, which
// the loop ignores.
using EmitEvent = std::function<void(std::string_view event, std::string payload)>;

inline constexpr std::chrono::milliseconds kScanInterval{1000};

// One scan of the loop (number `index`, from 1) and what it sends: the scan
// replaces `table`, and the sessions that appeared, then those that went,
// are logged and sent. A failed reading logs its warning, sends nothing,
// leaves `table` as it was and gives false.
bool scan_and_report(platform::audio_sessions::AudioSessions& sessions, std::span<const MeetingApplicationId> selection,
                     ActiveSessionTable& table, std::uint64_t index, const EmitEvent& emit);

void run_monitor_loop(platform::audio_sessions::AudioSessions& sessions, const std::vector<MeetingApplicationId>& selection,
                      StopSignal& stop, const EmitEvent& emit, std::chrono::milliseconds interval = kScanInterval);

}  // namespace tavro::meeting_monitor
